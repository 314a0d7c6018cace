#!/usr/bin/env bash
# Installs what peer_bench.py runs beside linktrawl: Debian's Scrapy,
# Chromium and the documentation corpora, and crawlee and puppeteer-core from
# the lock file (npm ci) into node_modules here. Run by hand, once.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(python3-scrapy chromium git-doc python3-doc nodejs npm)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# A node that another installation put first on PATH will do (crawlee needs 16 or later).
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}")
  missing=("${missing[@]/npm}")
fi
read -r -a missing <<< "${missing[*]:-}"
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# No install scripts: puppeteer-core downloads no browser, and nothing here builds.
npm ci --ignore-scripts --no-audit --no-fund
