#!/usr/bin/env bash
# Builds the fuzz targets with clang (coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one on a copy of its seed corpus
# for SECONDS seconds (default 20), all targets at the same time. Fails when
# any target finds a crash, a sanitizer report or an oracle mismatch.
#
#   fuzz/run.sh [SECONDS]
#
# Environment:
#   FUZZ_BUILD    build folder (default: build-fuzz in the source tree)
#   FUZZ_JOBS     fuzzing processes per target (default 1)
#   FUZZ_TARGETS  the targets to run (default: "missions patch tiles mtool_patch tiles_pack
#                 missions_pack tiled_import ips bps")
#   FUZZ_KEEP     a folder; when set, each target's grown corpus is copied
#                 into FUZZ_KEEP/<target> at the end
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_PER_TARGET="${1:-20}"
BUILD="${FUZZ_BUILD:-$ROOT/build-fuzz}"
JOBS="${FUZZ_JOBS:-1}"
TARGETS="${FUZZ_TARGETS:-missions patch tiles mtool_patch tiles_pack missions_pack tiled_import ips bps}"

case "$SECONDS_PER_TARGET" in
  ''|*[!0-9]*) echo "usage: fuzz/run.sh [SECONDS]" >&2; exit 2 ;;
esac

CXX_BIN="$(command -v clang++ || command -v clang++-14 || true)"
if [ -z "$CXX_BIN" ]; then
  echo "fuzz/run.sh: clang++ is not installed (tools/deps.sh installs clang and libclang-rt-14-dev)" >&2
  exit 1
fi

FLAGS="-fsanitize=fuzzer-no-link,address,undefined"
FLAGS="$FLAGS -fno-sanitize-recover=all -fno-omit-frame-pointer"

echo "== fuzz: configuring $BUILD"
cmake -S "$ROOT" -B "$BUILD" \
  -DCMAKE_CXX_COMPILER="$CXX_BIN" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMT_FUZZ=ON -DMT_BUILD_TESTS=OFF -DMT_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null

build_targets=()
for t in $TARGETS; do build_targets+=(--target "${t}_fuzz"); done
echo "== fuzz: building ${TARGETS}"
cmake --build "$BUILD" "${build_targets[@]}" -j "$(nproc)" >/dev/null

# Every run happens inside the fuzzing process; a small quarantine keeps
# AddressSanitizer's memory in bounds over many runs.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/mt-fuzz-run-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
LOGS="$BUILD/fuzz-logs"
ARTIFACTS="$BUILD/fuzz-artifacts"
mkdir -p "$LOGS" "$ARTIFACTS"

# The largest inputs worth a target's time: mission files beyond 4096 bytes
# reached no new edge and no new feature over a grown corpus; longer patch
# files still count new numbers of blocks.
max_len() {
  case "$1" in
    patch) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

pids=()
names=()
for t in $TARGETS; do
  corpus="$WORK/$t"
  mkdir -p "$corpus"
  cp "$ROOT/fuzz/corpus/$t/"* "$corpus/"
  for ((j = 1; j <= JOBS; j++)); do
    log="$LOGS/$t-$j.log"
    (
      cd "$WORK"
      exec "$BUILD/fuzz/${t}_fuzz" \
        -max_total_time="$SECONDS_PER_TARGET" \
        -max_len="$(max_len "$t")" \
        -timeout=30 \
        -dict="$ROOT/fuzz/$t.dict" \
        -artifact_prefix="$ARTIFACTS/$t-" \
        -print_final_stats=1 \
        "$corpus"
    ) >"$log" 2>&1 &
    pids+=("$!")
    names+=("$t-$j")
  done
done

echo "== fuzz: running ${TARGETS} for ${SECONDS_PER_TARGET}s (${JOBS} process(es) each)"
failed=0
for i in "${!pids[@]}"; do
  log="$LOGS/${names[$i]}.log"
  if wait "${pids[$i]}"; then
    summary="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)"
    echo "   ${names[$i]}: ok  ${summary}"
  else
    failed=1
    echo "   ${names[$i]}: FAILED (log: $log)"
    grep -E -A12 'oracle mismatch|ERROR: |runtime error|deadly signal|Test unit written' "$log" | head -60 || tail -40 "$log"
  fi
done

if [ -n "${FUZZ_KEEP:-}" ]; then
  for t in $TARGETS; do
    mkdir -p "$FUZZ_KEEP/$t"
    cp "$WORK/$t/"* "$FUZZ_KEEP/$t/"
  done
fi

if [ "$failed" -ne 0 ]; then
  echo "== fuzz: FAILED. Reproduce with: $BUILD/fuzz/<target>_fuzz $ARTIFACTS/<file>" >&2
  exit 1
fi
echo "== fuzz: all targets clean"
