#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A log past 2 GiB: log.txt starts as a sparse file of 2.5 GiB (a hole,
# no disk used); the tracker, run on the generator's demo, must open it
# and append its whole log after the hole (a 32-bit build without large
# file support cannot open it at all).
#
#   large_log.sh BIN_DIR
set -euo pipefail
bin=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmora-large-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir reference
(cd reference && "$bin/mpt1327gen" demo | "$bin/pelmora" >/dev/null)
hole=$((2560 * 1024 * 1024))
truncate -s $hole log.txt
"$bin/mpt1327gen" demo | "$bin/pelmora" >console.txt
size=$(stat -c %s log.txt)
expected=$((hole + $(stat -c %s reference/log.txt)))
echo "log.txt: $size bytes, $(du -k log.txt | cut -f1) KiB on disk"
[ "$size" -eq "$expected" ] || { echo "expected $expected bytes"; cat console.txt | tr -d '\b' | grep -a -i log; exit 1; }
mask() { sed -E 's/[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}/<TIME>/'; }
tail -c +$((hole + 1)) log.txt | mask >appended.txt
diff <(mask <reference/log.txt) appended.txt
