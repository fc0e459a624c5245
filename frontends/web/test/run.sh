#!/usr/bin/env bash
# Builds the browser build (and the native program the page is compared with, when it is not
# built yet), then drives the page in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/../../.."
cmake --preset web >/dev/null
cmake --build --preset web -j"$(nproc)"
if [ -z "${VORMIX_BINARY:-}" ] && { [ ! -x build/release/vormix ] || [ ! -x build/release/sound_check ]; }; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j"$(nproc)" --target vormix sound_check
fi
cd frontends/web/test
npm ci --no-audit --no-fund --loglevel=error
node --test page.test.mjs sound.test.mjs
