#!/usr/bin/env bash
# Measures the web edition's editor page in headless Chromium: the first
# frame after navigation from 127.0.0.1, the editor's wasm and JS gzipped,
# and the editor's work per pass (bench/web.mjs says how).
#
#   bench/web.sh [RUNS]
#
# Builds the site first (./web.sh); needs Chromium and web/node_modules
# (tools/deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
./web.sh >/dev/null
export MT_WEB_SITE=$PWD/build-web/site MT_WEB_MODULES=$PWD/web/node_modules
exec node bench/web.mjs "$@"
