#!/usr/bin/env bash
# Times whole runs of the programs side by side with standard tools or plain
# reference programs that do the same work, and prints the medians and the
# median ratio of each pair; each pair's outputs are checked to be the same.
#
#   1. QUORVELT writing one 64 MiB chunk inside an existing 64 MiB file,
#      against dd bs=2048 conv=notrunc copying the same bytes to the same
#      offset (the same 2048-byte blocks).
#   2. QUORVELT growing an empty file by 64 MiB of zero padding, against
#      dd bs=2048 appending 64 MiB from /dev/zero.
#   3. QUORVELT applying 10,000 chunks of 8 bytes scattered over a 16 MiB
#      file, against bench/pwrite_chunks.c: one pwrite per chunk and the
#      same lines through stdio. Same lines, same file.
#   4. MERVANTO converting 32768 tiles (1 MiB) into a new file and over an
#      existing one, against cp of its own 5.3 MB of text (both truncating
#      an existing file).
#   5. MERVANTO against hexdump writing the same text byte for byte: the
#      header by printf, then the rows of the tiles' Mega Drive bytes (taken
#      from MERVANTO's text beforehand) as "dc.l" lines with the separators.
#   6. misedit under Xvfb: CPU seconds per wall second while idle for 10 s,
#      and the key-to-screen latency (bench/key_latency.c: an XTest key
#      press to the X damage event that brings the changed picture).
#   7. mtool patch create on 2 x 256 MiB with 1000 edits, against cat
#      reading both; its max RSS; xdelta3 -e -s on the same pair and both
#      patch sizes. QUORVELT applies the patch, which must give the file.
#   8. mtool patch create, check and apply on MIB MiB (default 1 GiB) with
#      1000 scattered edits: create on two cores (taskset -c 0,1) against
#      cat of both files on the same cores, check against cat of BINFILE,
#      apply against cp of BINFILE into a new file, with apply's fsync left
#      out (bench/nosync.c, preloaded for those runs alone: cp does not
#      flush either). The patch must give the modified file, check must
#      find the original, apply's output must be the modified file.
#   9. mtool patch create writing BPS, IPS and QUORVELT patches of a ROM
#      pair and a text pair (bench/patch_pairs.c), against xdelta3 and
#      bsdiff: sizes and times, BPS at most 1.2 times xdelta3's size.
#
# Usage: bench/compare.sh [RUNS [MIB]]   (RUNS timed runs of each command,
# at least 5, default 7; MIB the size of the files of pair 8, default 1024).
# MTOOL names another mtool for pairs 7 and 8 (an older build, to compare).
# Uses the normal build in build/ and builds it when a program is missing;
# builds the C programs into the temporary folder.
# Needs cc, dd, hexdump (package bsdextrautils), perl, Xvfb, xdotool, xdelta3,
# bsdiff and the X libraries for XTest and DAMAGE (libxtst-dev,
# libxdamage-dev). All data
# lives in a temporary folder that is removed at the end.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUNS=${1:-7}
if ! [[ $RUNS =~ ^[0-9]+$ ]] || [ "$RUNS" -lt 5 ]; then
    echo "compare.sh: RUNS must be a number of at least 5" >&2
    exit 2
fi
MIB=${2:-1024}
if ! [[ $MIB =~ ^[0-9]+$ ]] || [ "$MIB" -lt 1 ]; then
    echo "compare.sh: MIB must be a number of at least 1" >&2
    exit 2
fi
MTOOL=${MTOOL:-$ROOT/build/mtool/mtool}

QUORVELT=$ROOT/build/patcher/QUORVELT
MERVANTO=$ROOT/build/tileconv/MERVANTO
MISEDIT=$ROOT/build/editor/misedit
DEMO_ASSETS=$ROOT/build/tools/demo_assets/demo_assets

missing_tools=()
for t in cc dd hexdump perl Xvfb xdotool; do
    command -v "$t" >/dev/null 2>&1 || missing_tools+=("$t")
done
if [ ${#missing_tools[@]} -ne 0 ]; then
    echo "compare.sh: missing tools: ${missing_tools[*]}" >&2
    echo "  (cc: gcc, dd: coreutils, hexdump: bsdextrautils, perl: perl-base, Xvfb: xvfb, xdotool: xdotool)" >&2
    exit 2
fi

if [ ! -x "$QUORVELT" ] || [ ! -x "$MERVANTO" ] || [ ! -x "$MISEDIT" ]; then
    echo "Building build/ ..."
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j >/dev/null
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/mt-compare.XXXXXX")
XVFB_PID=
EDITOR_PID=
cleanup() {
    if [ -n "$EDITOR_PID" ]; then kill "$EDITOR_PID" 2>/dev/null || true; fi
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "compare.sh: $*" >&2
    exit 1
}
# shellcheck source=bench/editor_on_xvfb.sh
. "$ROOT/bench/editor_on_xvfb.sh"

cc -O2 -Wall -Wextra -o "$WORK/pwrite_chunks" bench/pwrite_chunks.c || fail "cannot build bench/pwrite_chunks.c"
cc -O2 -Wall -Wextra -shared -fPIC -o "$WORK/nosync.so" bench/nosync.c || fail "cannot build bench/nosync.c"
cc -O2 -Wall -Wextra -o "$WORK/key_latency" bench/key_latency.c -lX11 -lXtst -lXdamage ||
    fail "cannot build bench/key_latency.c (needs libx11-dev, libxtst-dev, libxdamage-dev)"

# The wall clock in microseconds, read without starting a process.
now_us() {
    local t=$EPOCHREALTIME
    echo $((10#${t%.*} * 1000000 + 10#${t#*.}))
}

# Runs a command once and sets LAST_US to its wall time in microseconds.
# A failing command stops the script: a failed run is no measurement.
LAST_US=0
timed() {
    local start end
    start=$(now_us)
    "$@" || fail "command failed (exit $?): $*"
    end=$(now_us)
    LAST_US=$((end - start))
}

# The median of the numbers given (the lower middle one for an even count).
median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

SUMMARY=()

# compare NAME TARGET PREPARE PROGRAM TOOL
# PREPARE runs before every run (not timed); PROGRAM and TOOL are the names
# of shell functions. One warm-up run each, then RUNS timed runs of each,
# the two alternating.
compare() {
    local name=$1 target=$2 prepare=$3 program=$4 tool=$5
    local p_times=() t_times=() ratios=() i
    $prepare; timed "$program"
    $prepare; timed "$tool"
    for ((i = 0; i < RUNS; i++)); do
        $prepare; timed "$program"; p_times+=("$LAST_US")
        $prepare; timed "$tool"; t_times+=("$LAST_US")
        ratios+=("$(awk -v a="${p_times[i]}" -v b="${t_times[i]}" 'BEGIN { printf "%.4f", a / b }')")
    done
    local pm tm rm verdict
    pm=$(median "${p_times[@]}")
    tm=$(median "${t_times[@]}")
    rm=$(median "${ratios[@]}")
    verdict=$(awk -v r="$rm" -v t="$target" 'BEGIN { print (r <= t ? "met" : "MISSED") }')
    SUMMARY+=("$(printf '%-34s %6.1f ms %8.1f ms %8.3f   <= %-5s %s' "$name" \
        "$(awk -v v="$pm" 'BEGIN { print v / 1000 }')" "$(awk -v v="$tm" 'BEGIN { print v / 1000 }')" \
        "$rm" "$target" "$verdict")")
    echo "${SUMMARY[-1]}"
}

MIB64=$((64 * 1024 * 1024))

# Little-endian 32-bit value as four escaped bytes for printf.
le32() {
    local v=$1
    printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255))
}

# A patch file with one BIN_ chunk: patch_file NAME OFFSET LENGTH [DATAFILE]
patch_file() {
    local name=$1 offset=$2 length=$3 data=${4:-}
    {
        printf 'QUORVELT'
        printf "$(le32 1)"
        head -c 20 /dev/zero
        printf 'BIN_'
        printf "$(le32 "$offset")$(le32 "$length")"
        head -c 20 /dev/zero
        if [ -n "$data" ]; then cat "$data"; fi
    } >"$name"
}

echo "Preparing data in $WORK ..."
head -c "$MIB64" /dev/urandom >"$WORK/chunk.bin"
patch_file "$WORK/inside.pat" 0 "$MIB64" "$WORK/chunk.bin"
patch_file "$WORK/grow.pat" "$MIB64" 0
head -c "$MIB64" /dev/zero >"$WORK/target.bin"
head -c $((16 * 1024 * 1024)) /dev/urandom >"$WORK/scatter.orig"
# 10,000 chunks of 8 random bytes at random offsets inside the 16 MiB file.
perl -e 'srand(14); print "QUORVELT", pack("V", 1), "\0" x 20;
    for (1 .. 10000) { print "BIN_", pack("VV", int(rand(16777216 - 8)), 8), "\0" x 20,
        pack("C8", map { int rand 256 } 1 .. 8) }' >"$WORK/small.pat"
head -c $((32768 * 32)) /dev/urandom >"$WORK/tiles.bin"

# The programs run inside the folder, so that file names (and so lines and
# labels) are the same for program and tool.
cd "$WORK"

# 1. One 64 MiB chunk into the same existing 64 MiB file. The patch's data
# begins behind its two 32-byte headers; both commands write offset 0.
prepare_inside() { sync target.bin; }
quorvelt_inside() { "$QUORVELT" target.bin inside.pat >/dev/null; }
dd_inside() { dd if=inside.pat of=target.bin bs=2048 iflag=skip_bytes skip=64 conv=notrunc status=none; }

# 2. An empty file grown by 64 MiB of zeros.
prepare_grow() {
    : >grow.bin
    sync grow.bin
}
quorvelt_grow() { "$QUORVELT" grow.bin grow.pat >/dev/null; }
dd_grow() { dd if=/dev/zero of=grow.bin bs=2048 count=32768 oflag=append conv=notrunc status=none; }

# 3. 10,000 small chunks into a copy of the same 16 MiB file.
prepare_scatter() { cp scatter.orig scatter.bin; }
quorvelt_scatter() { "$QUORVELT" scatter.bin small.pat >quorvelt.out; }
pwrite_scatter() { ./pwrite_chunks scatter.bin small.pat >pwrite.out; }

# 4. 32768 tiles into a new file and over an existing one, against cp of
# the same text.
prepare_new() { rm -f tiles.s copy.s; }
prepare_existing() {
    cp reference.s tiles.s
    cp reference.s copy.s
}
mervanto_tiles() { "$MERVANTO" 32768 tiles.bin tiles.s; }
cp_tiles() { cp reference.s copy.s; }

# 5. The same text from hexdump: the first tile's rows, then a separator and
# rows for each further tile (hexdump's own escapes need each "\r\n" in a
# string of its own).
ROW='"\t" "dc.l $" 4/1 "%02X" "\r\n"'
TILE_ROWS="$ROW $ROW $ROW $ROW $ROW $ROW $ROW $ROW"
hexdump_tiles() {
    {
        printf '; Generated by MERVANTO v1.0\r\n\r\n\t.globl _tiles_bin\r\n_tiles_bin:\r\n'
        hexdump -v -n 32 -e "$TILE_ROWS" packed.bin
        hexdump -v -s 32 -e "\"\\r\\n\" \"* --------------------\" \"\\r\\n\" $TILE_ROWS" packed.bin
    } >hexdump.s
}

echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $(uname -sr)"
echo "Median wall times of $RUNS runs each, alternating, after one warm-up run each:"
printf '%-34s %9s %11s %8s   %s\n' "pair (program vs tool)" "program" "tool" "ratio" "target"

compare "QUORVELT 64 MiB chunk vs dd" 1.05 prepare_inside quorvelt_inside dd_inside
cmp -s -n "$MIB64" chunk.bin target.bin || fail "the chunk did not land in the file"

compare "QUORVELT 64 MiB padding vs dd" 1.05 prepare_grow quorvelt_grow dd_grow
[ "$(stat -c %s grow.bin)" -eq "$MIB64" ] || fail "the grown file is not 64 MiB"

compare "QUORVELT 10000 x 8 bytes vs pwrite" 1.5 prepare_scatter quorvelt_scatter pwrite_scatter
cmp -s quorvelt.out pwrite.out || fail "QUORVELT and pwrite_chunks printed different lines"
[ "$(wc -l <quorvelt.out)" -eq 10004 ] || fail "QUORVELT printed the wrong number of lines"
prepare_scatter
quorvelt_scatter
cp scatter.bin scatter.quorvelt
prepare_scatter
pwrite_scatter
cmp -s scatter.quorvelt scatter.bin || fail "QUORVELT and pwrite_chunks left different files"
cmp -s scatter.orig scatter.bin && fail "the small chunks changed nothing"

# MERVANTO's own text, checked: 4 header lines, 8 lines per tile and 2
# separator lines between tiles. It is what cp copies and what hexdump must
# write again, from the Mega Drive bytes of its rows.
"$MERVANTO" 32768 tiles.bin reference.s
[ "$(wc -l <reference.s)" -eq $((4 + 32768 * 8 + 2 * 32767)) ] || fail "MERVANTO wrote the wrong number of lines"
perl -ne 'print pack("H8", $1) if /^\tdc\.l \$([0-9A-F]{8})\r$/' reference.s >packed.bin
[ "$(stat -c %s packed.bin)" -eq $((32768 * 32)) ] || fail "the rows of MERVANTO's text are not 1 MiB"

# (prepare runs before the tool's runs too, so each check makes its own run.)
compare "MERVANTO 32768 tiles vs cp, new" 1.1 prepare_new mervanto_tiles cp_tiles
prepare_new
mervanto_tiles
cmp -s reference.s tiles.s || fail "MERVANTO wrote other text into a new file"
compare "MERVANTO 32768 tiles vs cp, existing" 1.2 prepare_existing mervanto_tiles cp_tiles
prepare_existing
printf 'older text' >tiles.s.short
cat tiles.s.short >>tiles.s
mervanto_tiles
cmp -s reference.s tiles.s || fail "MERVANTO wrote other text over an existing file"
compare "MERVANTO 32768 tiles vs hexdump" 0.1 prepare_new mervanto_tiles hexdump_tiles
cmp -s reference.s hexdump.s || fail "hexdump did not write MERVANTO's text"

# 4. The editor idle under Xvfb.
start_editor_on_xvfb
# The pointer rests over the window, so that the window has the keyboard
# (no window manager runs); then the editor is left alone.
xdotool mousemove --window "$window" 100 100
sleep 1

# utime + stime in clock ticks (fields 14 and 15, after the command name).
cpu_ticks() {
    local stat
    stat=$(<"/proc/$EDITOR_PID/stat")
    stat=${stat##*) }
    awk '{ print $12 + $13 }' <<<"$stat"
}
TICKS=$(getconf CLK_TCK)
c0=$(cpu_ticks)
w0=$(now_us)
sleep 10
c1=$(cpu_ticks)
w1=$(now_us)
idle=$(awk -v c=$((c1 - c0)) -v t="$TICKS" -v w=$((w1 - w0)) 'BEGIN { printf "%.4f", (c / t) / (w / 1e6) }')
verdict=$(awk -v r="$idle" 'BEGIN { print (r <= 0.02 ? "met" : "MISSED") }')

# The key-to-screen latency: 41 presses of "b" (bombs on/off), each from the
# XTest press to the damage event of the changed picture; a frame is one
# retrace of the editor's 70 Hz display, 14.29 ms.
latency=$("$WORK/key_latency" "$window" 41) || fail "the key-to-screen latency could not be measured"
read -r lat_median lat_low lat_high <<<"$latency"

xdotool key Escape
status=0
wait "$EDITOR_PID" || status=$?
EDITOR_PID=
[ "$status" -eq 0 ] || fail "the editor ended with exit code $status"
kill "$XVFB_PID" 2>/dev/null || true
wait "$XVFB_PID" 2>/dev/null || true
XVFB_PID=

SUMMARY+=("$(printf '%-34s %6.2f s CPU in %.2f s wall: %.4f CPU s per s   <= 0.02  %s' \
    "misedit idle under Xvfb" "$(awk -v c=$((c1 - c0)) -v t="$TICKS" 'BEGIN { print c / t }')" \
    "$(awk -v w=$((w1 - w0)) 'BEGIN { print w / 1e6 }')" "$idle" "$verdict")")
echo "${SUMMARY[-1]}"
SUMMARY+=("$(printf '%-34s %6.2f ms median (%.2f frames), %.2f..%.2f ms over 41 presses' \
    "misedit key to screen under Xvfb" "$lat_median" "$(awk -v m="$lat_median" 'BEGIN { print m / (1000 / 70) }')" \
    "$lat_low" "$lat_high")")
echo "${SUMMARY[-1]}"

# Pairs of later programs follow here, each a section of its own.

# 7. mtool patch create on two 256 MiB files that differ by 1000 scattered
# edits of 1 to 64 bytes, against cat reading both files (the least any
# patch maker must do), then xdelta3 -e -s on the same pair, the patch
# maker a user would pick otherwise: its time and both patch sizes. The
# peak memory (max RSS) of create is measured by GNU time; target 16 MiB.
mtool_create_section() {
    local mtool=$MTOOL size=$((256 * 1024 * 1024)) i
    command -v xdelta3 >/dev/null 2>&1 || fail "xdelta3 is missing (package xdelta3)"
    [ -x /usr/bin/time ] || fail "GNU time is missing (package time)"
    [ -x "$mtool" ] || cmake --build build --target mtool -j >/dev/null

    echo "Preparing 2 x 256 MiB with 1000 edits ..."
    head -c "$size" /dev/urandom >"$WORK/orig256.bin"
    cp "$WORK/orig256.bin" "$WORK/mod256.bin"
    for ((i = 0; i < 1000; i++)); do
        dd if=/dev/urandom of="$WORK/mod256.bin" bs=1 count=$((1 + RANDOM % 64)) \
            seek=$(((RANDOM << 15 | RANDOM) % (size - 64))) conv=notrunc status=none
    done
    sync  # no write-back of the new files while the runs are timed

    mtool_create() { "$mtool" patch create "$WORK/orig256.bin" "$WORK/mod256.bin" "$WORK/mtool.qvp" >/dev/null; }
    cat_both() { cat "$WORK/orig256.bin" "$WORK/mod256.bin" >/dev/null; }
    compare "mtool patch create vs cat" 1.3 : mtool_create cat_both
    cp "$WORK/orig256.bin" "$WORK/applied256.bin"
    "$QUORVELT" "$WORK/applied256.bin" "$WORK/mtool.qvp" >/dev/null || fail "QUORVELT refused mtool's patch"
    cmp -s "$WORK/applied256.bin" "$WORK/mod256.bin" || fail "mtool's patch does not give the modified file"

    local rss xd_us
    rss=$(/usr/bin/time -f %M "$mtool" patch create "$WORK/orig256.bin" "$WORK/mod256.bin" "$WORK/mtool.qvp" \
        2>&1 >/dev/null)
    timed xdelta3 -e -f -s "$WORK/orig256.bin" "$WORK/mod256.bin" "$WORK/xdelta.vcdiff"
    xd_us=$LAST_US
    SUMMARY+=("$(printf '%-34s %6d KiB max RSS   <= 16384 KiB  %s' "mtool patch create memory" "$rss" \
        "$(awk -v r="$rss" 'BEGIN { print (r <= 16384 ? "met" : "MISSED") }')")")
    echo "${SUMMARY[-1]}"
    SUMMARY+=("$(printf '%-34s %6.1f ms (one run); patch sizes: mtool %d bytes, xdelta3 %d bytes' \
        "xdelta3 -e -s on the same pair" "$(awk -v v="$xd_us" 'BEGIN { print v / 1000 }')" \
        "$(stat -c %s "$WORK/mtool.qvp")" "$(stat -c %s "$WORK/xdelta.vcdiff")")")
    echo "${SUMMARY[-1]}"
    rm -f "$WORK/orig256.bin" "$WORK/mod256.bin" "$WORK/applied256.bin"
}
mtool_create_section

# 8. mtool patch create, check and apply on two files of MIB MiB that
# differ by 1000 scattered edits of 1 to 64 bytes.
mtool_patch_section() {
    local mtool=$MTOOL size=$((MIB * 1024 * 1024)) i
    [ -x "$mtool" ] || cmake --build build --target mtool -j >/dev/null
    command -v taskset >/dev/null 2>&1 || fail "taskset is missing (package util-linux)"

    echo "Preparing 2 x $MIB MiB with 1000 edits ..."
    head -c "$size" /dev/urandom >"$WORK/orig.bin"
    cp "$WORK/orig.bin" "$WORK/mod.bin"
    perl -e 'srand(23); my $size = shift; open(my $f, "+<", shift) or die $!; binmode $f;
        for (1 .. 1000) { my $n = 1 + int rand 64; seek($f, int rand($size - 64), 0);
            print $f pack("C*", map { int rand 256 } 1 .. $n) }' "$size" "$WORK/mod.bin"
    cmp -s "$WORK/orig.bin" "$WORK/mod.bin" && fail "the edits changed nothing"
    sync  # no write-back of the new files while the runs are timed

    mtool_create2() { taskset -c 0,1 "$mtool" patch create "$WORK/orig.bin" "$WORK/mod.bin" "$WORK/big.qvp" >/dev/null; }
    cat_both2() { taskset -c 0,1 cat "$WORK/orig.bin" "$WORK/mod.bin" >/dev/null; }
    compare "mtool create ${MIB} MiB, 2 cores vs cat" 1.3 : mtool_create2 cat_both2
    cp "$WORK/orig.bin" "$WORK/applied.bin"
    "$QUORVELT" "$WORK/applied.bin" "$WORK/big.qvp" >/dev/null || fail "QUORVELT refused mtool's patch"
    cmp -s "$WORK/applied.bin" "$WORK/mod.bin" || fail "mtool's patch does not give the modified file"
    rm -f "$WORK/applied.bin"

    mtool_check() { "$mtool" patch check "$WORK/orig.bin" "$WORK/big.qvp" >"$WORK/check.out"; }
    cat_one() { cat "$WORK/orig.bin" >/dev/null; }
    compare "mtool check ${MIB} MiB vs cat" 1.5 : mtool_check cat_one
    grep -q ": original (" "$WORK/check.out" || fail "check did not find the original: $(cat "$WORK/check.out")"

    prepare_apply() {
        rm -f "$WORK/out.bin" "$WORK/copy.bin"
        sync
    }
    mtool_apply() { LD_PRELOAD=$WORK/nosync.so "$mtool" patch apply "$WORK/orig.bin" "$WORK/big.qvp" "$WORK/out.bin" >/dev/null; }
    cp_one() { cp "$WORK/orig.bin" "$WORK/copy.bin"; }
    compare "mtool apply ${MIB} MiB vs cp, no fsync" 1.3 prepare_apply mtool_apply cp_one
    prepare_apply
    mtool_apply
    cmp -s "$WORK/out.bin" "$WORK/mod.bin" || fail "apply did not write the modified file"
    rm -f "$WORK/orig.bin" "$WORK/mod.bin" "$WORK/out.bin" "$WORK/copy.bin"
}
mtool_patch_section

# 9. The patch formats on the two pairs of bench/patch_pairs.c: a 4 MiB ROM
# with edits and moved blocks grown to 8 MiB with 0xFF padding, and a 64 KiB
# text block with its translation. mtool patch create writes BPS, IPS and
# QUORVELT's format; xdelta3 -e -s and bsdiff make their patches of the same
# pair. Each line gives every patch's size and its median time over RUNS
# runs, and the BPS patch's size as a ratio to xdelta3's (target 1.2);
# BPS's max RSS on the ROM pair follows. Every patch is applied (mtool patch
# apply, xdelta3 -d, bspatch) and must give the modified file.
patch_formats_section() {
    local mtool=$MTOOL pair f
    command -v bsdiff >/dev/null 2>&1 || fail "bsdiff is missing (package bsdiff)"
    cc -O2 -Wall -Wextra -o "$WORK/patch_pairs" bench/patch_pairs.c || fail "cannot build bench/patch_pairs.c"
    # median_us CMD...: the median wall time of RUNS runs, in microseconds.
    median_us() {
        local times=() i
        for ((i = 0; i < RUNS; i++)); do timed "$@"; times+=("$LAST_US"); done
        median "${times[@]}"
    }
    ms() { awk -v v="$1" 'BEGIN { printf "%.1f", v / 1000 }'; }
    for pair in rom text; do
        local a=$WORK/$pair.orig b=$WORK/$pair.mod p=$WORK/$pair
        "$WORK/patch_pairs" "$pair" "$a" "$b"
        local t_bps t_ips t_qvp t_xd t_bs
        make_patch() { "$mtool" patch create -f "$a" "$b" "$p.$1" >/dev/null; }
        t_bps=$(median_us make_patch bps)
        t_ips=$(median_us make_patch ips)
        t_qvp=$(median_us make_patch qvp)
        t_xd=$(median_us xdelta3 -e -f -s "$a" "$b" "$p.vcdiff")
        t_bs=$(median_us bsdiff "$a" "$b" "$p.bsdiff")
        for f in bps ips qvp; do
            "$mtool" patch apply "$a" "$p.$f" "$p.out.$f" >/dev/null 2>&1 || fail "mtool cannot apply its $f patch"
            cmp -s "$p.out.$f" "$b" || fail "the $f patch of the $pair pair does not give the modified file"
        done
        xdelta3 -d -f -s "$a" "$p.vcdiff" "$p.out.xd" && cmp -s "$p.out.xd" "$b" || fail "xdelta3's patch"
        bspatch "$a" "$p.out.bs" "$p.bsdiff" && cmp -s "$p.out.bs" "$b" || fail "bsdiff's patch"
        local s_bps s_xd ratio
        s_bps=$(stat -c %s "$p.bps")
        s_xd=$(stat -c %s "$p.vcdiff")
        ratio=$(awk -v a="$s_bps" -v b="$s_xd" 'BEGIN { printf "%.3f", a / b }')
        SUMMARY+=("$(printf '%-34s BPS %d B (%s ms), IPS %d B (%s ms), QUORVELT %d B (%s ms), xdelta3 %d B (%s ms), bsdiff %d B (%s ms); BPS/xdelta3 %s <= 1.2 %s' \
            "patch sizes, $pair pair" "$s_bps" "$(ms "$t_bps")" "$(stat -c %s "$p.ips")" "$(ms "$t_ips")" \
            "$(stat -c %s "$p.qvp")" "$(ms "$t_qvp")" "$s_xd" "$(ms "$t_xd")" "$(stat -c %s "$p.bsdiff")" \
            "$(ms "$t_bs")" "$ratio" "$(awk -v r="$ratio" 'BEGIN { print (r <= 1.2 ? "met" : "MISSED") }')")")
        echo "${SUMMARY[-1]}"
    done
    local rss
    rss=$(/usr/bin/time -f %M "$mtool" patch create -f "$WORK/rom.orig" "$WORK/rom.mod" "$WORK/rom.bps" 2>&1 >/dev/null)
    SUMMARY+=("$(printf '%-34s %6d KiB max RSS (4 + 8 MiB of files)' "mtool patch create, BPS, rom pair" "$rss")")
    echo "${SUMMARY[-1]}"
}
patch_formats_section

echo
echo "Summary:"
printf '%s\n' "${SUMMARY[@]}"
