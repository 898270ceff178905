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
  xvfb xdotool imagemagick x11-utils openbox wmctrl  # openbox: the window-manager tests
  bsdextrautils time libxtst-dev libxdamage-dev
  libcli11-dev nlohmann-json3-dev zlib1g-dev libdeflate-dev scdoc xdelta3 bsdiff dpkg-dev man-db
  libpng-dev binutils-m68k-linux-gnu gcc
  python3  # the Tiled test reads the exported maps with another XML parser (xml.etree)
  clang-format clang-tidy
  desktop-file-utils  # the install test checks the desktop entry
  file  # CPack's Debian generator runs it (dpkg-shlibdeps)
  emscripten chromium  # the web edition (./web.sh) and its browser tests
)
# Node.js and npm may come from elsewhere than Debian's packages (NodeSource's
# nodejs brings npm): wanted only when the commands are missing.
command -v node >/dev/null || PACKAGES+=(nodejs)
command -v npm >/dev/null || PACKAGES+=(npm)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The browser tests' driver, playwright-core, pinned by web/package-lock.json
# and installed into web/node_modules (it drives the system's Chromium and
# downloads no browser).
web_modules() {
  local web
  web="$(dirname "$0")/../web"
  # Installed when missing or when its version is not the lock file's.
  local wanted installed
  wanted=$(node -p 'require(process.argv[1]).packages["node_modules/playwright-core"].version' \
    "$(realpath "$web/package-lock.json")")
  installed=
  if [ -f "$web/node_modules/playwright-core/package.json" ]; then
    installed=$(node -p 'require(process.argv[1]).version' \
      "$(realpath "$web/node_modules/playwright-core/package.json")" 2>/dev/null || true)
  fi
  if [ "$installed" != "$wanted" ]; then
    echo "Installing the web tests' npm packages (web/package-lock.json)"
    # Only the browser tests need it: without the network the editor and
    # the other programs still build and run, and those tests say so.
    if ! (cd "$web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null); then
      echo "tools/deps.sh: playwright-core could not be installed; the web edition's browser tests cannot run" >&2
    fi
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  web_modules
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
web_modules
