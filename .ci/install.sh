# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the CI scripts (run as root on Debian).
#
#   ci_install PACKAGE...   installs those of the Debian packages that are
#                           not installed yet (apt-get, no recommends)
ci_install() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}
