#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of
# it (.clang-format), naming each such file.
#
# Usage: format_check.sh ROOT
set -euo pipefail
root=${1:?usage: format_check.sh ROOT}
cd "$root"
clang_format=$(command -v clang-format || command -v clang-format-14 || true)
if [[ -z $clang_format ]]; then
  echo "clang-format is not installed (tools/deps.sh installs it)"
  exit 1
fi
mapfile -t files < <(find runtime formats patcher tileconv display editor mtool tools bench fuzz tests \
                       -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
if ! "$clang_format" --dry-run --Werror "${files[@]}"; then
  echo "run: clang-format -i on the files named above"
  exit 1
fi
echo "${#files[@]} files formatted as .clang-format says"
