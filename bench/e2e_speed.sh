#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# End-to-end speed: an hour of generated control-channel traffic (slots of
# aloha, acknowledgement, go to channel and clear-down at 20 dB Eb/N0, with
# a silence and a new preamble every 150 slots) decoded from standard input
# by each program, in the same run as the floor of reading the input
# (cat FILE > /dev/null), the per-sample ceiling of the micro-benchmark, and
# two peers (minimodem, and multimon-ng where installed) on a Bell 202
# recording of the same length. Every command is pinned to one core
# (taskset) and timed as the best of three runs. Prints a Markdown table.
#
#   bench/e2e_speed.sh [BUILD_DIR] [CORE]     (defaults: build, 2)
set -eu
build=$(cd "${1:-build}" && pwd)
core=${2:-2}
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The scenario: 200 blocks of 150 slots, each block after 2 s of silence.
{
    echo "sys 0x0509"
    i=0
    while [ $i -lt 200 ]; do
        echo "silence 2"
        echo "repeat 40 aloha"
        echo "ack pfix=1 ident1=$((i + 100)) ident2=200 func=0"
        echo "gtc voice pfix=1 ident1=$((i + 100)) ident2=200 chan=$((i % 1000 + 1))"
        echo "repeat 50 aloha"
        echo "gtc data pfix=2 ident1=$((i + 300)) ident2=400 chan=$((i % 900 + 3))"
        echo "repeat 56 aloha"
        echo "cleardown chan=$((i % 1000 + 1)) cont=1"
        i=$((i + 1))
    done
} > hour.scn
"$bin/mpt1327gen" --noise 20 hour.scn > hour.u8
samples=$(wc -c < hour.u8)
seconds=$(awk -v n="$samples" 'BEGIN { printf "%.1f", n / 10800 }')

# The peers' recording: Bell 202 (1200 baud, 1200/2200 Hz) text of the same
# length at 22050 samples per second, 16-bit, as WAV and as raw samples.
chars=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 120 }')
head -c $((chars * 3 / 4)) /dev/urandom | base64 -w 76 > text.txt
minimodem --tx 1200 -R 22050 -f bell.wav < text.txt
sox bell.wav -t raw -e signed -b 16 -c 1 bell.s16
bell_samples=$(($(wc -c < bell.s16) / 2))

# Best wall time of three runs of a shell command, in seconds.
best() {
    b=
    for _ in 1 2 3; do
        t0=$(date +%s%N)
        taskset -c "$core" sh -c "$1" > /dev/null 2>&1
        t1=$(date +%s%N)
        t=$(((t1 - t0) / 1000))
        if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
    done
    awk -v us="$b" 'BEGIN { printf "%.3f", us / 1e6 }'
}

# The block loop fed capture blocks, as the programs feed it.
ceiling=$(taskset -c "$core" "$bin/bench_corr" --benchmark_filter='^BM_corr_block$' \
    --benchmark_format=csv 2> /dev/null |
    awk -F, '/BM_corr_block"/ && $7 != "" && !c { c = $7 } END { print c }')
ceil_x=$(awk -v r="$ceiling" 'BEGIN { printf "%.0f", r / 10800 }')

row() {  # name, input, wall seconds, audio seconds
    awk -v n="$1" -v i="$2" -v w="$3" -v a="$4" -v c="$ceil_x" 'BEGIN {
        x = a / w
        printf "| %s | %s | %.3f | %.0f | %s |\n", n, i, w, x,
               (c > 0 && n ~ /^pelm/) ? sprintf("%.2f", c / x) : "" }'
}

cat hour.u8 > /dev/null
cat bell.wav bell.s16 > /dev/null
echo "Input: $samples samples at 10800/s ($seconds s); peers: $bell_samples at 22050/s"
echo "Per-sample ceiling (BM_corr_block, blocks of 1080): $ceiling samples/s = ${ceil_x}x real time"
echo
echo "| program | input | wall s (best of 3) | x real time | ceiling / this |"
echo "|---|---|---|---|---|"
row "cat > /dev/null" "hour.u8" "$(best "cat hour.u8")" "$seconds"
row "pelmora" "hour.u8 on stdin" "$(best "$bin/pelmora < hour.u8")" "$seconds"
row "pelmino" "hour.u8 on stdin" "$(best "$bin/pelmino < hour.u8")" "$seconds"
bell_seconds=$(awk -v n="$bell_samples" 'BEGIN { printf "%.1f", n / 22050 }')
row "minimodem --rx 1200" "bell.wav" "$(best "minimodem --rx 1200 -f bell.wav")" "$bell_seconds"
if command -v multimon-ng > /dev/null; then
    row "multimon-ng -a AFSK1200" "bell.s16 (raw)" \
        "$(best "multimon-ng -q -a AFSK1200 -t raw bell.s16")" "$bell_seconds"
fi

# What was decoded: address codewords reported by the compact monitor
# (one ALOHA, ACK, GTC or CLEAR CHAN piece each).
sent=$("$bin/mpt1327gen" --list hour.scn | grep -vc ' sys')
got=$("$bin/pelmino" < hour.u8 | grep -oE "ALOHA|ACK|GTC|CLEAR CHAN" | wc -l)
echo
echo "Address codewords sent: $sent; reported by pelmino: $got"
