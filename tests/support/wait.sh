# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the test and benchmark scripts.
#
#   wait_until TRIES PAUSE COMMAND [ARG...]
#     runs COMMAND up to TRIES times, PAUSE seconds apart, until it
#     succeeds; status 0 at its first success, 1 when it never did.
wait_until() {
  local tries=$1 pause=$2
  shift 2
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep "$pause"
  done
  return 1
}
