#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The tracker's console in the journal, as the unit sends it there: a
# journald of the test's own (in a mount namespace with a private /run, so
# the machine's journal is not touched) takes the console of a run on the
# generator's demo through systemd-cat. "journalctl -a -o cat", as README
# says to follow the service, must show every line of log.txt once the
# backspaces of the transient line are applied as a terminal does (the
# bell, console only, dropped; trailing blanks, which a terminal does not
# show, cut from both; a log line may follow the ")" that the console
# prints after the line of a call maintenance message).
#
#   journal.sh BIN_DIR
# Exit status 77 (skipped) without root, a mount namespace, systemd-cat or
# systemd-journald.
set -euo pipefail
. "$(dirname "$0")/../support/wait.sh"
bin=$1
journald=/lib/systemd/systemd-journald
if [ -z "${PELMORA_JOURNAL_NS:-}" ]; then
  if [ "$(id -u)" -ne 0 ] || [ ! -x "$journald" ] || ! command -v unshare >/dev/null ||
     ! command -v systemd-cat >/dev/null || ! unshare -m true 2>/dev/null; then
    echo "skipped: needs root, a mount namespace (unshare -m), systemd-cat and $journald"; exit 77
  fi
  PELMORA_JOURNAL_NS=1 exec unshare -m "$0" "$@"
fi
mount --make-rprivate /
mount -t tmpfs tmpfs /run
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmora-journal-XXXXXX")
"$journald" & jd=$!
trap 'kill $jd; [ -n "${PELMORA_KEEP:-}" ] || rm -rf "$work"' EXIT
cd "$work"
wait_until 100 0.05 test -S /run/systemd/journal/stdout || true

tag=pelmora-test-$$
"$bin/mpt1327gen" demo | "$bin/pelmora" | systemd-cat -t "$tag"
journal_has_clear() { journalctl -q -t "$tag" -o cat | grep -q "CLEAR"; }
wait_until 100 0.05 journal_has_clear || true
terminal() {
  perl -ne 'chomp; my @s; my $c = 0;
    for (split //) { if ($_ eq "\b") { $c-- if $c > 0 } elsif ($_ ne "\a") { $s[$c++] = $_ } }
    my $l = join "", map { $_ // " " } @s; $l =~ s/ +$//; print "$l\n"'
}
journalctl -q -t "$tag" -a -o cat | terminal >shown.txt
grep -v '^$' log.txt | sed 's/ *$//' >logged.txt

missing=$(grep -cvFf shown.txt logged.txt || true)
echo "log.txt: $(wc -l <logged.txt) lines; journal (-a -o cat): $(wc -l <shown.txt) lines; not shown: $missing"
[ "$missing" -eq 0 ] || { grep -vFf shown.txt logged.txt; exit 1; }
blobs=$(journalctl -q -t "$tag" | grep -c 'blob data' || true)
echo "journalctl without -a -o cat: $blobs of $(journalctl -q -t "$tag" | wc -l) entries shown as blob data"
