#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The unit installed by "cmake --install" names the program where that
# install put it, whatever the prefix (the package's /usr/bin is checked by
# .ci/package).
#
#   unit_install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmora-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
unit=$work/prefix/share/doc/pelmora/examples/pelmora.service
line=$(grep '^ExecStart=' "$unit")
echo "$line"
[ "$line" = "ExecStart=$work/prefix/bin/pelmora" ] || { echo "expected ExecStart=$work/prefix/bin/pelmora"; exit 1; }
[ -x "$work/prefix/bin/pelmora" ]
# The follower's unit, whose ExecStart= has arguments after the program.
line=$(grep '^ExecStart=' "$work/prefix/share/doc/pelmora/examples/mpt1327follow.service")
echo "$line"
[ "$line" = "ExecStart=$work/prefix/bin/mpt1327follow --calls calls.json" ] ||
  { echo "expected ExecStart=$work/prefix/bin/mpt1327follow --calls calls.json"; exit 1; }
[ -f "$work/prefix/share/doc/pelmora/examples/pelmora.logrotate" ]
