#!/usr/bin/env bash
# Makes sure the distribution packages that the build and the tests need are
# installed. As root it installs what is missing; otherwise it prints the one
# command to run and fails.
set -euo pipefail

PACKAGES=(
  cmake make g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libx11-dev
  clang libclang-rt-14-dev
  xvfb xdotool imagemagick x11-utils
  bsdextrautils time libxtst-dev libxdamage-dev
  libcli11-dev nlohmann-json3-dev zlib1g-dev scdoc xdelta3 dpkg-dev man-db
  libpng-dev binutils-m68k-linux-gnu gcc
  clang-format clang-tidy
  file  # CPack's Debian generator runs it (dpkg-shlibdeps)
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
