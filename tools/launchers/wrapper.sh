#!/bin/sh
# Starts the Node launcher that shares this file's name, from the launchers folder beside
# it, with the Node that provision-bin laid beside it too.
here=$(dirname "$(readlink -f "$0")")
exec "$here/node/bin/node" --no-warnings "$here/launchers/$(basename "$0").mjs" "$@"
