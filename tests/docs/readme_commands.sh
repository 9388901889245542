#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the commands README.md and the manual pages show for the first
# hour (the probe, the WAV pipeline, the profile check, the idle filter,
# the demo), each as written there (the script first finds it, character for character), with
# the PATH that README's own line sets for running the programs from the
# build (BIN_DIR standing for build/bin), each in a fresh directory,
# and checks what it does. Where a command needs a receiver, rtl_fm is a
# shell function that sends the generator's demo as rtl_fm would (16-bit
# little-endian at 22050 samples/s); a live capture command gets a
# generated stream on standard input; --realtime is left out of the quick
# start, whose demo would take three minutes. Building, installing and
# the service commands are run by .ci/run and .ci/package; README's test
# command is checked to be .ci/run's, with warnings as errors.
#
#   tests/docs/readme_commands.sh SOURCE_DIR BIN_DIR
set -eu
src=$(cd "$1" && pwd)
bin=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The programs by name: README's line for running them from the build,
# run at the top of a tree whose build/bin is BIN_DIR.
c='export PATH="$PWD/build/bin:$PATH"'
grep -qF -- "$c" "$src/README.md" || fail "not written so: $c"
mkdir -p "$work/tree/build"
ln -s "$bin" "$work/tree/build/bin"
cd "$work/tree"
eval "$c"
command -v pelmora > /dev/null || fail "$c: pelmora is not found by name"

# The manual pages as text: roff's \- is a minus, \e a backslash.
for page in mpt1327probe pelmora pelmino; do
    sed 's/\\-/-/g; s/\\e/\\/g' "$src/man/$page.1" > "$work/$page.1.txt"
done

# Makes a fresh directory for the command $1 (found in README.md, or in
# the file $2) and enters it.
fresh() {
    grep -qF -- "$1" "${2:-$src/README.md}" || fail "not written so: $1"
    rm -rf "$work/run"
    mkdir "$work/run"
    cd "$work/run"
    printf "== %s\n" "$1"
}

rtl_fm() { mpt1327gen --rate 22050 --bits 16 demo; }

# The tracker's log holds a network block.
network_heard() { grep -q "New Trunking Network" log.txt || fail "$c: no network heard"; }

# README's test command, and .ci/run's the same with warnings as errors
# and CI's job count.
t='cmake -S . -B build -DBUILD_TESTING=ON && cmake --build build -j && ctest --test-dir build --output-on-failure --no-tests=error'
grep -qxF -- "$t" "$src/README.md" || fail "README's test command is not written so: $t"
ci=$(printf '%s\n' "$t" | sed 's/-DBUILD_TESTING=ON/& -DPELMORA_WERROR=ON/; s/--build build -j /--build build -j"$jobs" /; s/$/ -j"$jobs"/')
grep -qxF -- "$ci" "$src/.ci/run" || fail ".ci/run does not run README's test command: $ci"

mpt1327gen demo > "$work/demo.u8"
mpt1327gen --wav "$work/demo.wav" demo

c='mkdir -p demo-run && cp docs/examples/pelmora.ini demo-run/ && cd demo-run && ../build/bin/mpt1327gen --realtime demo | ../build/bin/pelmora'
fresh "$c"
mkdir -p docs/examples build
cp "$src/docs/examples/pelmora.ini" docs/examples/
ln -s "$bin" build/bin
sh -c "$(echo "$c" | sed 's/--realtime //')" > console.txt
grep -q "SYS 0x0509  | Harbour network |" demo-run/log.txt || fail "the quick start shows no named network"

c='mpt1327probe --seconds 10'
fresh "$c"
status=0
sh -c "$c" < "$work/demo.u8" > out.txt || status=$?
[ "$status" -eq 0 ] || fail "$c: exit status $status"
grep -q '^summary: 10.0 s of sound' out.txt || fail "$c: no summary of 10 s"

c='mpt1327gen demo | mpt1327probe --png probe.png'
fresh "$c"
sh -c "$c" > out.txt || fail "$c: exit status $?"
grep -q '^verdict: decoding: ' out.txt || fail "$c: not decoding"
[ -s probe.png ] || fail "$c: no probe.png"

c='mpt1327gen demo | mpt1327probe'
fresh "$c" "$work/mpt1327probe.1.txt"
sh -c "$c" > out.txt || fail "$c: exit status $?"
grep -q '^verdict: decoding: ' out.txt || fail "$c: not decoding"

c='mpt1327probe < recording.wav'
fresh "$c" "$work/mpt1327probe.1.txt"
cp "$work/demo.wav" recording.wav
sh -c "$c" > out.txt || fail "$c: exit status $?"
grep -q '^verdict: decoding: ' out.txt || fail "$c: not decoding"

c="rtl_fm -M fm -E dc -f 169.8125M -s 22050 - | sox -t raw -e signed -b 16 -r 22050 -c 1 - -t wav - | pelmora"
fresh "$c"
eval "$c" > out.txt
network_heard

c='sox recording.flac -t wav - | pelmora'
fresh "$c"
sox "$work/demo.wav" recording.flac
sh -c "$c" > out.txt
network_heard

c="printf 'sys 0x0509\\naloha\\ngtc voice chan=1\\n' | mpt1327gen - | pelmora"
fresh "$c"
grep -qF -- "$c" "$work/pelmora.1.txt" || fail "not in pelmora(1): $c"
sh -c "$c" > out.txt
grep -q "SYS 0x0509  | Unknown network |" log.txt || fail "$c: no network block"
grep -q "Ch:  1 Freq:229.0125 Mhz" log.txt || fail "$c: no call on channel 1 at the default plan's frequency"

c="printf 'sys 0x0509\\naloha\\ngtc voice chan=1\\n' | mpt1327gen - | pelmino"
fresh "$c" "$work/pelmino.1.txt"
sh -c "$c" > out.txt
grep -q "GTC Channel 0x1 " out.txt || fail "$c: no call on channel 1"

c='pelmino | grep --line-buffered -v ALOHA'
fresh "$c"
grep -qF -- "$c" "$work/pelmino.1.txt" || fail "not in pelmino(1): $c"
sh -c "$c" < "$work/demo.u8" > out.txt
grep -q "ALOHA" out.txt && fail "$c: ALOHA lines left"
grep -q "GTC Channel" out.txt || fail "$c: the other reports are missing"

c='pelmora --help'
fresh "$c"
grep -qF -- "$c" "$work/pelmora.1.txt" || fail "not in pelmora(1): $c"
sh -c "$c" < "$work/demo.u8" > out.txt
grep -q "=== PELMORA - MPT1327 Trunktracker ===" log.txt || fail "$c: did not start the tracker"

c='mpt1327gen demo | pelmino'
fresh "$c"
sh -c "$c" > out.txt
grep -q "^BUDBIL ALOHA" out.txt || fail "$c: no report"

c='pelmora < recording.wav'
fresh "$c"
cp "$work/demo.wav" recording.wav
sh -c "$c" > out.txt
network_heard

echo "every command passed"
