#!/bin/sh
# Starts the Node launcher that shares this file's name, from the launchers folder beside it.
# provision-bin fills in the Node program.
here=$(dirname "$(readlink -f "$0")")
exec @NODE@ --no-warnings "$here/launchers/$(basename "$0").mjs" "$@"
