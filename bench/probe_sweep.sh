#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The signal probe against the generator: 10 s control channels from
# mpt1327gen over sweeps of noise (Eb/N0), level, DC offset, tone offset
# and clipping, each through mpt1327probe; prints a Markdown table of the
# generator's figures, the probe's, their differences and the verdict,
# and whether the verdict is the one the signal was made to show. Then
# the probe's cost: 60 s fed at real-time pace (CPU time over elapsed
# time, getrusage through /usr/bin/time) and an hour's recording read
# from a file (times real time).
#
#   bench/probe_sweep.sh [BUILD_DIR]     (default: build)
set -eu
build=$(cd "${1:-build}" && pwd)
gen=$build/bin/mpt1327gen
probe=$build/bin/mpt1327probe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'sys 0x0509\nrepeat 90 aloha\n' > "$work/ten.scn"

# One row: sweep name, value, generator arguments, expected verdict (a
# text the verdict line must hold, or "clean": decoding with nothing
# wrong), expected RMS in dBFS or "-".
row() {
    "$gen" $3 "$work/ten.scn" | "$probe" > "$work/out" || true
    awk -v sweep="$1" -v value="$2" -v want="$4" -v rms="$5" -v args="$3" '
        /^level: / { split($0, a, /[ ,]+/); prms = a[6] }
        /^tones: / { split($0, a, /[ ;%]+/); e = a[7] }
        /^verdict: / { v = substr($0, 10) }
        END {
            ebn0 = "-"; de = "-"; dl = "-"
            if (match(args, /--noise [0-9.]+/)) {
                ebn0 = substr(args, RSTART + 8, RLENGTH - 8)
                if (ebn0 + 0 >= 6 && ebn0 + 0 <= 20) de = sprintf("%+.1f", e - ebn0)
            }
            if (rms != "-") dl = sprintf("%+.2f", prms - rms)
            # "clean": decoding, nothing wrong
            ok = (want == "clean" ? v ~ /^decoding: / && v !~ /; (but|also) / : index(v, want)) ? "yes" : "**no**"
            # The verdict by its name, and the problems named after it.
            short = substr(v, 1, index(v, ":") - 1)
            rest = v
            while (match(rest, /; (but|also) /)) {
                rest = substr(rest, RSTART + RLENGTH)
                short = short " + " substr(rest, 1, index(rest, ":") - 1)
            }
            printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                   sweep, value, rms, prms, dl, ebn0, e, de, short, ok
        }' "$work/out"
}

# RMS in dBFS of a sine of peak amplitude L plus the generator's noise at DB.
rms_of() {
    awk -v l="$1" -v db="$2" 'BEGIN { s2 = l * l * 10800 / (4 * 1200 * 10 ^ (db / 10));
                                      printf "%.2f", 10 * log(2 * (l * l / 2 + s2)) / log(10) }'
}

echo "| sweep | value | generator RMS (dBFS) | probe RMS | difference | generator Eb/N0 (dB) | probe Eb/N0 | difference | verdict | as made |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for db in 4 6 7 8 9 10 12 14 16 18 20 25 30; do
    case $db in 4|6) want="no codeword passes the check";; 7) want="";; *) want="decoding";; esac
    row "noise (Eb/N0 dB)" "$db" "--noise $db --seed $db" "$want" "$(rms_of 0.5 "$db")"
done
for l in 0.004 0.006 0.01 0.02 0.03 0.05 0.1 0.2 0.5 0.8 0.95; do
    case $l in
        0.004) want="no sound";;
        0.006|0.01|0.02|0.03) want="level too low for 8 bits";;
        *) want=clean;;
    esac
    row "level (peak)" "$l" "--level $l --noise 30" "$want" "$(rms_of "$l" 30)"
done
for dc in 0.02 0.05 0.1 0.15 0.2 0.3 0.4 0.6; do
    case $dc in 0.15|0.2|0.3|0.4) want="large DC offset";; 0.6) want="clipping";; *) want=clean;; esac
    case $dc in 0.6) rms=-;; *) rms=$(rms_of 0.5 40);; esac
    row "DC offset (full scale)" "$dc" "--dc $dc" "$want" "$rms"
done
for hz in 25 50 100 150 200; do
    row "tone offset (Hz)" "$hz" "--offset $hz" "" "$(rms_of 0.5 40)"
done
for c in 0.49 0.45 0.4 0.3 0.2 0.1; do
    case $c in 0.49) want=clean;; *) want="clipping";; esac
    row "clipping (level 0.5)" "$c" "--clip $c" "$want" "-"
done

echo
echo "== Cost"
awk 'BEGIN { print "sys 0x0509"; for (i = 0; i < 14; i++) print "repeat 40 aloha" }' > "$work/live.scn"
"$gen" --realtime "$work/live.scn" | /usr/bin/time -f "%U %S %e" -o "$work/time" "$probe" > /dev/null || true
awk '{ printf "live, %.1f s at real-time pace: user %.2f s + system %.2f s = %.2f%% of a core\n",
              $3, $1, $2, 100 * ($1 + $2) / $3 }' "$work/time"
awk 'BEGIN { print "sys 0x0509"; for (i = 0; i < 1350; i++) print "repeat 25 aloha" }' > "$work/hour.scn"
"$gen" "$work/hour.scn" > "$work/hour.u8"
for run in 1 2 3; do
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$probe" < "$work/hour.u8" > /dev/null || true
    awk -v s="$(stat -c %s "$work/hour.u8")" '{ printf "recording of %.0f s: %.2f s elapsed (user %.2f, system %.2f): %.0f x real time\n",
                  s / 10800, $1, $2, $3, s / 10800 / $1 }' "$work/time"
done
