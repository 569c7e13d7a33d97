#!/usr/bin/env bash
# The Debian package made from a build: its layout, lintian's verdict, and a copy
# installed into a throwaway root that finds all its programs without RUVO_BIN_DIR.
#   tests/package/package_test.sh <build folder>
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

deb="$(RUVO_PACKAGE_FAST=1 "$root/scripts/make-package" "$build" "$work/out")"
contents="$(dpkg-deb --contents "$deb" | awk '{print $6 $7 $8}')"
for entry in \
  ./usr/bin/ruvo-document-converter-\>../lib/ruvo-document-converter/ruvo-document-converter \
  ./usr/lib/ruvo-document-converter/ruvo-document-converter \
  ./usr/lib/ruvo-document-converter/ruvo-office-worker \
  ./usr/lib/ruvo-document-converter/ruvo-job-worker \
  ./usr/lib/ruvo-document-converter/pandoc \
  ./usr/lib/ruvo-document-converter/typst \
  ./usr/lib/ruvo-document-converter/node/bin/node \
  ./usr/lib/ruvo-document-converter/pdfium/libpdfium.so \
  ./usr/share/applications/com.ruvotools.docs.desktop \
  ./usr/share/icons/hicolor/32x32/apps/com.ruvotools.docs.png \
  ./usr/share/icons/hicolor/128x128/apps/com.ruvotools.docs.png \
  ./usr/share/icons/hicolor/256x256/apps/com.ruvotools.docs.png \
  ./usr/share/doc/ruvo-document-converter/copyright; do
  grep -qxF -- "$entry" <<<"$contents" || fail "the package lacks $entry"
done
dpkg-deb --field "$deb" Depends | grep -q 'libreoffice-writer-nogui | libreoffice-writer' || fail "no LibreOffice dependency"

lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt" >&2; fail "lintian found errors"; }
desktop-file-validate "$root/packaging/com.ruvotools.docs.desktop" || fail "the desktop entry is not valid"

# Installed into a root of its own, it finds its programs beside itself.
target="$work/root"
mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates"
touch "$target/var/lib/dpkg/status" "$target/var/lib/dpkg/available"
dpkg --root="$target" --force-depends --force-not-root --log=/dev/null -i "$deb" >/dev/null
report="$(env -u RUVO_BIN_DIR "$target/usr/bin/ruvo-document-converter" --self-check)" || { echo "$report" >&2; fail "self-check"; }
grep -qx "pandoc: $target/usr/lib/ruvo-document-converter/pandoc" <<<"$report" || { echo "$report" >&2; fail "pandoc not beside it"; }
echo "package test passed"
