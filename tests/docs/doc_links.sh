#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks that every relative link of README.md and docs/*.md under DIR
# (a source tree or an installed documentation directory) names a file
# that is there.
#
#   tests/docs/doc_links.sh DIR
set -eu
dir=$1
status=0
for page in "$dir/README.md" "$dir"/docs/*.md; do
    [ -f "$page" ] || { echo "missing page: $page" >&2; status=1; continue; }
    for link in $(grep -o '](\([^)]*\))' "$page" | sed 's/^](//; s/)$//; s/#.*//' | grep -v '^[a-z]*:' | grep -v '^$'); do
        if [ ! -e "$(dirname "$page")/$link" ]; then
            echo "$page: link to $link does not resolve" >&2
            status=1
        fi
    done
done
exit $status
