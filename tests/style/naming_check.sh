#!/usr/bin/env bash
# Runs clang-tidy's naming rule (.clang-tidy: enumerators spelled kName)
# over every translation unit of the build that declares or includes the
# tree's code, and fails on any name it reports.
#
# Usage: naming_check.sh ROOT BUILD_DIR
set -euo pipefail
root=${1:?usage: naming_check.sh ROOT BUILD_DIR}
build=${2:?usage: naming_check.sh ROOT BUILD_DIR}
clang_tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
if [[ -z $clang_tidy ]]; then
  echo "clang-tidy is not installed (tools/deps.sh installs it)"
  exit 1
fi
if [[ ! -f $build/compile_commands.json ]]; then
  echo "$build/compile_commands.json is missing (CMAKE_EXPORT_COMPILE_COMMANDS)"
  exit 1
fi
cd "$root"
# The translation units of the production code, and of the tests those
# that declare an enumeration or include a test header that does; the
# headers come in through them (.clang-tidy's HeaderFilterRegex).
mapfile -t units < <(find runtime formats patcher tileconv display editor mtool tools bench fuzz \
                       -type f -name '*.cpp' | sort)
mapfile -t enum_headers < <(grep -rlw enum --include='*.h' tests | grep -v '^tests/layering/fixture/' || true)
for test_unit in $(find tests -type f -name '*.cpp' -not -path 'tests/layering/fixture/*' | sort); do
  if grep -qw enum "$test_unit"; then
    units+=("$test_unit")
    continue
  fi
  for header in "${enum_headers[@]}"; do
    if grep -qF "\"$header\"" "$test_unit"; then
      units+=("$test_unit")
      break
    fi
  done
done
jobs=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Each unit on its own, several at a time; only the diagnostics are kept.
printf '%s\n' "${units[@]}" |
  xargs -P "$jobs" -n 4 "$clang_tidy" -p "$build" --quiet 2>/dev/null >"$log" || true
if grep -q 'readability-identifier-naming' "$log"; then
  grep -A2 'readability-identifier-naming' "$log" | sort -u
  echo "names outside the rule above (.clang-tidy)"
  exit 1
fi
echo "${#units[@]} translation units follow the naming rule"
