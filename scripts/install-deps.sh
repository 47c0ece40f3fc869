#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking Quarrow needs, and the
# page's npm packages as pinned by ui/package-lock.json.
# Node.js and npm come with the machine and are deliberately not installed from Debian.
set -euo pipefail
cd "$(dirname "$0")/.."

install_page_packages() {
  # npm ci starts from scratch each time; skip it while node_modules matches the lock file.
  if ! cmp -s ui/package-lock.json ui/node_modules/.quarrow-installed-lock 2>/dev/null; then
    (cd ui && npm ci --no-audit --no-fund)
    cp ui/package-lock.json ui/node_modules/.quarrow-installed-lock
  fi
}

packages=(
  build-essential cmake ninja-build pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev zlib1g-dev libexpat1-dev libboost-dev libasio-dev libbrotli-dev libmimalloc-dev libsimdjson-dev
  libwebkit2gtk-4.1-dev libgtk-3-dev webkit2gtk-driver xvfb xauth libxtst6
  unicode-data
  clang-19 libclang-rt-19-dev clang-format-19
  python3-openpyxl python3-xlsxwriter xlsx2csv
  python3-fonttools python3-brotli
  libreoffice-calc-nogui
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  install_page_packages
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
install_page_packages
