#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Log rotation while the tracker runs: three bursts of acknowledgements at
# the pace of a live channel, two seconds of silence after each; logrotate
# with the example configuration (pointed at this run's log) rotates the
# log in each of the first two silences. The rotated files, oldest first,
# then log.txt, must together hold the log of an unrotated run line for
# line: nothing lost, doubled or torn.
#
#   rotate.sh BIN_DIR LOGROTATE_FILE [METHOD]
# METHOD is how logrotate rotates: copytruncate (the default, as the
# example file says), create with a SIGHUP to the tracker after each
# rotation (postrotate), or create-unsignalled, which leaves the tracker
# to notice at its next report that log.txt is another file. With create
# the tracker must say once per rotation that it writes to a new log.txt.
# Exit status 77 (skipped) when logrotate is not installed.
set -euo pipefail
. "$(dirname "$0")/../support/wait.sh"
bin=$1
conf=$2
method=${3:-copytruncate}
command -v logrotate >/dev/null || { echo "skipped: logrotate is not installed"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmora-rotate-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

{
  echo "sys 0x0509"
  for burst in 1 2 3; do
    for i in $(seq 10); do echo "ack pfix=32 ident1=$burst ident2=$i"; done
    echo "silence 2"
  done
} >bursts.scn
grep -q $'^\tcopytruncate$' "$conf" || { echo "$conf has no copytruncate line"; exit 1; }
mkdir reference
(cd reference && "$bin/mpt1327gen" ../bursts.scn | "$bin/pelmora" >/dev/null)
[ "$(grep -c -- '- ACK' reference/log.txt)" -eq 30 ] || { echo "the reference run lacks reports"; exit 1; }

# Every rotated file and the live one, oldest first.
pieces() {
  for f in $(ls log.txt.* 2>/dev/null | sort -t. -k3,3nr); do
    case $f in *.gz) zcat "$f" ;; *) cat "$f" ;; esac
  done
  cat log.txt 2>/dev/null || true
}
has_reports() { [ "$(pieces | grep -c -- '- ACK')" -ge "$1" ]; }

"$bin/mpt1327gen" --realtime bursts.scn | "$bin/pelmora" >console.txt &
tracker=$!
case $method in
  copytruncate) rotation='\tcopytruncate' ;;
  create) rotation="\tcreate\n\tpostrotate\n\t\tkill -HUP $tracker\n\tendscript" ;;
  create-unsignalled) rotation='\tcreate' ;;
  *) echo "unknown method $method"; exit 2 ;;
esac
sed -e "s|/var/lib/pelmora/log.txt|$work/log.txt|" -e "s|^\tcopytruncate\$|$rotation|" "$conf" >rotate.conf
for n in 10 20; do
  wait_until 300 0.05 has_reports $n || { echo "timed out waiting for $n reports"; exit 1; }
  logrotate -f -s state rotate.conf
done
wait $tracker
ls -l log.txt*

mask() { sed -E 's/(Trunktracker ===).*/\1/'; }
if ! diff <(mask <reference/log.txt) <(pieces | mask); then
  echo "the rotated logs differ from the unrotated one"; exit 1
fi
[ -s log.txt.1 ] && [ -s log.txt.2.gz ] || { echo "the log was not rotated twice"; exit 1; }
reopened=$(grep -c 'Log file "log.txt" was deleted or renamed; reports go to a new "log.txt"' console.txt || true)
[ "$method" = copytruncate ] && want=0 || want=2
[ "$reopened" -eq "$want" ] || { echo "the console says $reopened times that log.txt is new, not $want"; exit 1; }
echo "$method: 30 reports in log.txt.2.gz, log.txt.1 and log.txt, none lost, doubled or torn"
