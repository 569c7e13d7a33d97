#!/bin/sh
# Starts the Node launcher that shares this file's name, from the launchers folder beside it.
# provision-bin fills in the Node program and the options for the launcher.
here=$(dirname "$(readlink -f "$0")")
exec @NODE@ --no-warnings @NODE_OPTIONS@ "$here/launchers/$(basename "$0").mjs" "$@"
