#!/usr/bin/env bash
# Builds the web interface with its own pinned packages: the docs edition into
# ui/dist, the suite edition (second argument "suite") into ui/dist-suite.
set -euo pipefail
cd "$1"
if [ ! -d node_modules ]; then
  if [ -f package-lock.json ]; then npm ci --no-audit --no-fund --loglevel=error; else npm install --no-audit --no-fund --loglevel=error; fi
fi
if [ "${2:-docs}" = suite ]; then npm run build:suite --silent; else npm run build --silent; fi
