#!/usr/bin/env bash
# Runs each test suite of a window-test program in a process of its own: the program
# itself has one window shell and one web context for its whole life, where a single
# test process would make and drop dozens of them, which WebKit does not bear for long.
#   run-suites.sh <test program> [gtest arguments...]
set -u
program="$1"
shift
# A program that cannot list its tests, or lists none, is a failure, not an empty pass.
listing="$("$program" --gtest_list_tests)" || { echo "run-suites: $program could not list its tests" >&2; exit 1; }
suites="$(printf '%s\n' "$listing" | sed -n 's/^\([^ #][^ ]*\)\.$/\1/p')"
[ -n "$suites" ] || { echo "run-suites: $program has no tests to run" >&2; exit 1; }
failed=()
for suite in $suites; do
  "$program" --gtest_filter="$suite.*" "$@" || failed+=("$suite")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
