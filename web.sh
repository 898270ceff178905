#!/usr/bin/env bash
# The web edition: builds the site into build-web/site/ with emscripten
# (tools/deps.sh installs it), or serves it.
#
#   ./web.sh               build the site
#   ./web.sh serve [PORT]  build it, then serve it on 127.0.0.1:PORT (default 8080)
#
# The site is a folder of static files with relative addresses only: copy
# build-web/site/ to any static host. JOBS sets the build's parallel jobs
# (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")"

usage() { echo "usage: ./web.sh [serve [PORT]]" >&2; }

port=8080
case ${1:-} in
  "") ;;
  serve)
    if [ $# -gt 2 ]; then usage; exit 2; fi
    port=${2:-8080}
    if ! [[ $port =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then
      echo "./web.sh: the port must be a number from 1 to 65535, not '$port'" >&2
      exit 2
    fi
    ;;
  *) usage; exit 2 ;;
esac

tools/deps.sh

# Debian's emscripten runs its optimiser on Debian's own Node.js modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DMT_WERROR=ON >/dev/null
cmake --build build-web -j "${JOBS:-$(nproc)}"

if [ "${1:-}" = serve ]; then
  exec node web/serve.mjs build-web/site "$port"
fi
echo "The site: $PWD/build-web/site/ (./web.sh serve [PORT] serves it on 127.0.0.1)"
