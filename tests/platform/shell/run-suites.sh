#!/usr/bin/env bash
# Runs each test suite of a window-test program in a process of its own: the program
# itself has one window shell and one web context for its whole life, where a single
# test process would make and drop dozens of them, which WebKit does not bear for long.
#   run-suites.sh <test program> [gtest arguments...]
set -u
program="$1"
shift
suites="$("$program" --gtest_list_tests | sed -n 's/^\([^ #][^ ]*\)\.$/\1/p')"
failed=()
for suite in $suites; do
  "$program" --gtest_filter="$suite.*" "$@" || failed+=("$suite")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
