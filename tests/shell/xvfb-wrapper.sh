#!/usr/bin/env bash
# Runs a shell test under a private virtual display, as CI has no screen and no
# session bus. Parallel runs start their display search at different numbers so
# they do not race for the same one. WebKit is left to the program's own settings, as
# the user's desktop leaves it.
export DBUS_SESSION_BUS_ADDRESS=disabled:
export GDK_BACKEND=x11
# Under the address sanitizer: the desktop libraries' own memory kept until exit is not ours.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unset WAYLAND_DISPLAY
exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1600x1000x24" "$@"
