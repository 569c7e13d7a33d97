#!/usr/bin/env bash
# Builds the web interface into ui/dist with its own pinned packages.
set -euo pipefail
cd "$1"
if [ ! -d node_modules ]; then
  if [ -f package-lock.json ]; then npm ci --no-audit --no-fund --loglevel=error; else npm install --no-audit --no-fund --loglevel=error; fi
fi
npm run build --silent
