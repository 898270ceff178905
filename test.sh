#!/usr/bin/env bash
# Builds everything and runs the whole test suite: once in a normal build
# (with the web edition's site, built by ./web.sh, and its browser tests),
# once under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# fuzzing pass. Ends with one line counting the tests of both builds.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh

JOBS=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

run_suite() {  # build folder, extra configure flags...
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" | tee -a "$log"
}

# The web edition's site first: the normal build's web tests (ctest -L web)
# open it in Chromium.
JOBS=$JOBS ./web.sh
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMT_WERROR=ON
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DMT_WERROR=ON -DMT_SANITIZE=ON -DMT_BUILD_BENCH=OFF

# A short fuzzing run of every target (fuzz/run.sh SECONDS runs them longer).
fuzz/run.sh 20

total=0
failed=0
while read -r f t; do
  total=$((total + t))
  failed=$((failed + f))
done < <(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$log")
echo "tests: $((total - failed)) passed, $failed failed"
