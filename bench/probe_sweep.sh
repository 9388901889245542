#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The signal probe against the generator: 10 s control channels from
# mpt1327gen over sweeps of noise (Eb/N0), level, DC offset, tone offset
# and clipping, each through mpt1327probe; prints a Markdown table of the
# generator's figures, the probe's, their differences and the verdict,
# and whether the verdict is the one the signal was made to show. Then
# the verdicts over seeds: no signal (white noise, and an FM receiver's
# noise without a carrier, at several levels, 10, 60 and 300 s long),
# 16-bit samples read as 8-bit ones at three rates, and decodable signals,
# 20 seeds each: how many runs gave the verdict the signal was made to
# show, and what the others gave. Then the probe's cost: 60 s fed at
# real-time pace (CPU time over elapsed time, getrusage through
# /usr/bin/time) and an hour's recording read from a file (times real
# time).
#
#   bench/probe_sweep.sh [BUILD_DIR]     (default: build)
#   SEEDS=N (default 20) sets the seeds of the second part.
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

# RMS in dBFS (a full-scale square wave 0 dBFS) of a sine of peak
# amplitude L plus the generator's noise at DB.
rms_of() {
    awk -v l="$1" -v db="$2" 'BEGIN { s2 = l * l * 10800 / (4 * 1200 * 10 ^ (db / 10));
                                      printf "%.2f", 10 * log(l * l / 2 + s2) / log(10) }'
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

# The verdicts over seeds. One case: its name, the length in seconds,
# the generator's arguments (the seed is added), the scenario ("silence"
# or "signal"), and the verdict it was made to show: the start of the
# verdict line. Prints a row: the runs that gave it, out of SEEDS, and
# every verdict given by its short name (the verdict and the problems
# named after it) with its count.
seeds=${SEEDS:-20}
jobs=$(nproc)
case_row() {
    name=$1 len=$2 args=$3 kind=$4 want=$5
    if [ "$kind" = silence ]; then
        printf 'sys 0x0509\nsilence %s\n' "$len" > "$work/case-$len.scn"
    else
        awk -v n="$len" 'BEGIN { print "sys 0x0509"; print "repeat " int(n * 9.06) " aloha" }' \
            > "$work/case-$len.scn"
    fi
    seq 1 "$seeds" | xargs -P "$jobs" -I{} sh -c \
        "\"$gen\" $args --seed {} \"$work/case-$len.scn\" | \"$probe\" 2>&1 | grep '^verdict: ' \
         > \"$work/v-{}\" || true"
    for i in $(seq 1 "$seeds"); do cat "$work/v-$i"; done | awk -v name="$name" -v len="$len" \
        -v want="$want" -v seeds="$seeds" '
        { v = substr($0, 10)
          good += index(v, want) == 1
          short = substr(v, 1, index(v, ":") - 1); rest = v
          while (match(rest, /; (but|also) /)) {
              rest = substr(rest, RSTART + RLENGTH)
              short = short " + " substr(rest, 1, index(rest, ":") - 1)
          }
          given[short]++ }
        END { o = ""
              for (k in given) o = o (o == "" ? "" : "; ") k " (" given[k] ")"
              printf "| %s | %s | %s | %d of %d | %s |\n", name, len, want, good, seeds, o }'
}

echo
echo "== Verdicts over $seeds seeds"
echo
echo "| case | length (s) | verdict as made | runs that gave it | verdicts given (runs) |"
echo "|---|---|---|---|---|"
for len in 10 60 300; do
    case_row "white noise, RMS -12.5 dBFS" "$len" "--noise 10" silence "noise only"
    case_row "white noise, RMS -32.5 dBFS" "$len" "--level 0.05 --noise 10" silence "noise only"
    case_row "white noise, RMS -0.5 dBFS, clipped" "$len" "--level 2 --noise 10" silence "noise only"
    case_row "FM receiver, no carrier, level 0.1" "$len" "--fm 10,0 --level 0.1" silence "noise only"
    case_row "FM receiver, no carrier, level 0.5" "$len" "--fm 10,0" silence "noise only"
    case_row "FM receiver, no carrier, level 1" "$len" "--fm 10,0 --level 1" silence "noise only"
done
sixteen="not 8-bit audio: 16-bit little-endian"
case_row "16-bit, 48000/s, FM CNR 30 dB" 10 "--bits 16 --rate 48000 --fm 30,0" signal "$sixteen"
case_row "16-bit, 24000/s, FM CNR 20 dB" 10 "--bits 16 --rate 24000 --fm 20,0" signal "$sixteen"
case_row "16-bit, 48000/s, Eb/N0 10 dB" 10 "--bits 16 --rate 48000 --noise 10" signal "$sixteen"
case_row "16-bit, 24000/s, Eb/N0 10 dB" 10 "--bits 16 --rate 24000 --noise 10" signal "$sixteen"
case_row "16-bit, 22050/s, Eb/N0 10 dB" 10 "--bits 16 --rate 22050 --noise 10" signal "$sixteen"
case_row "decodable, Eb/N0 10 dB" 10 "--noise 10" signal "decoding: "
case_row "decodable, Eb/N0 14 dB" 10 "--noise 14" signal "decoding: "
case_row "decodable, FM CNR 10 dB" 10 "--fm 10,0" signal "decoding: "
case_row "decodable, FM CNR 20 dB, 2 kHz off tune" 10 "--fm 20,2000" signal "decoding: "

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
