#!/usr/bin/env bash
# Builds the browser build (and the native program and sound check the page is compared with, and
# the board server it talks to, when none is given), then drives the page in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/../../.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset web && cmake --build --preset web
if [ -z "${VORMIX_BINARY:-}" ]; then
  cmake --preset release-tests >/dev/null
  cmake --build --preset release-tests --target vormix sound_check vormix-board
  export VORMIX_BINARY="$PWD/build/release-tests/vormix"
fi
export VORMIX_SOUND_CHECK="${VORMIX_SOUND_CHECK:-$(dirname "$VORMIX_BINARY")/sound_check}"
cd frontends/web/test
npm ci --no-audit --no-fund --loglevel=error
# One file at a time: the pacing and sound figures want the machine to themselves.
node --test --test-concurrency=1 page.test.mjs app.test.mjs board.test.mjs sound.test.mjs
