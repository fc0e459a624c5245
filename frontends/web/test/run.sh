#!/usr/bin/env bash
# Builds the browser build (and the native program the page is compared with, when it is not
# built yet), then drives the page in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/../../.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset web && cmake --build --preset web
if [ -z "${VORMIX_BINARY:-}" ] && [ ! -x build/release/vormix ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j"$(nproc)" --target vormix
fi
cd frontends/web/test
npm ci --no-audit --no-fund --loglevel=error
# One file at a time: the pacing and sound figures want the machine to themselves.
node --test --test-concurrency=1 page.test.mjs app.test.mjs
