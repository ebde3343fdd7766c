#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Quillvault need.
# Idempotent: packages already present are left alone; apt-get update runs at most once.
set -euo pipefail

packages=(
  build-essential g++ cmake pkg-config ninja-build git
  libwxgtk3.2-dev wx3.2-i18n
  libcurl4-openssl-dev libcrypto++-dev libsimdjson-dev libexpat1-dev zlib1g-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth x11-utils imagemagick xdg-utils openbox xdotool
  python3 python3-oauthlib python3-pycryptodome python3-cryptography
  clang-format ccache clang libclang-rt-14-dev
  file dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
