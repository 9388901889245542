#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Live cost: each program decoding 60 s of audio fed at real-time pace
# (mpt1327gen --realtime into a pipe), under /usr/bin/time -v, with its
# resident set read from /proc every second; then memory over a
# 24-hour-equivalent stream (the generator piped in at full speed), the
# resident set read every 2 s. The two programs run side by side.
#
#   bench/live_cost.sh [BUILD_DIR]     (default: build)
set -eu
build=$(cd "${1:-build}" && pwd)
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A control channel of N slots (N / 9.375 seconds), N a multiple of 40.
scenario() {
    echo "sys 0x0509"
    awk -v n="$1" 'BEGIN { for (i = 0; i < n / 40; i++) {
        print "repeat 25 aloha"
        print "repeat 5 ack pfix=1 ident1=" i % 8000 " ident2=200"
        print "repeat 5 gtc voice pfix=1 ident1=" i % 8000 " ident2=200 chan=7"
        print "repeat 5 cleardown chan=7 cont=1" } }'
}

# Resident set (kB) of the process named $2 whose parent is $1, every $3 s,
# while it lives; one number a line.
sample_rss() {
    while :; do
        pid=$(pgrep -P "$1" -x "$2" || true)
        [ -n "$pid" ] && break
        sleep 0.1
    done
    while [ -r "/proc/$pid/status" ]; do
        awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" 2> /dev/null || true
        sleep "$3"
    done
}

live() {  # program
    mkdir "$1" && cd "$1"
    "$bin/mpt1327gen" --realtime ../live.scn |
        /usr/bin/time -v -o time.txt "$bin/$1" > /dev/null &
    sample_rss $! "$1" 1 > rss.txt
    wait
    cd ..
}

long() {  # program
    mkdir "$1-24h" && cd "$1-24h"
    sh -c "'$bin/mpt1327gen' ../day.scn | exec '$bin/$1' > /dev/null" &
    sample_rss $! "$1" 2 > rss.txt
    wait
    cd ..
}

scenario 560 > live.scn        # 59.7 s, plus the generator's 0.2 s tail
scenario 810000 > day.scn      # 86 400 s

(live pelmora) & (live pelmino) & wait
for p in pelmora pelmino; do
    awk -v p="$p" -F': ' '
        /User time/ { u = $2 } /System time/ { s = $2 } /Elapsed/ { e = $2 }
        /Maximum resident/ { m = $2 }
        END { printf "%s live 60 s: user %.2f s, system %.2f s, elapsed %s, max RSS %d kB\n",
                     p, u, s, e, m }' "$p/time.txt"
    awk -v p="$p" 'BEGIN { min = 1e9 } { n++; if ($1 < min) min = $1; if ($1 > max) max = $1 }
        END { printf "%s live RSS samples: %d, min %d kB, max %d kB\n", p, n, min, max }' "$p/rss.txt"
done

(long pelmora) & (long pelmino) & wait
for p in pelmora pelmino; do
    awk -v p="$p" 'BEGIN { min = 1e9 }
        { n++; if ($1 < min) min = $1; if ($1 > max) max = $1; if (n == 3) early = $1; last = $1 }
        END { printf "%s 24 h stream RSS samples: %d, min %d kB, max %d kB, 3rd %d kB, last %d kB\n",
                     p, n, min, max, early, last }' "$p-24h/rss.txt"
done
