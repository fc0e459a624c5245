#!/usr/bin/env bash
# Builds the browser build (and the native program and sound check the page is compared with, and
# the board server it talks to, when none is given), then drives the page in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/../../.."

# What the run needs, each told in one line when it is missing.
missing() {
  echo "frontends/web/test/run.sh: $1" >&2
  exit 1
}
command -v node >/dev/null || missing "no node on PATH (scripts/deps.sh installs nodejs)"
command -v npm >/dev/null || missing "no npm on PATH (scripts/deps.sh installs npm)"
node_major=$(node -p 'process.versions.node.split(".")[0]')
[ "$node_major" -ge 18 ] || missing "node $(node --version) is too old: the page tests need node 18 or later"
command -v emcmake >/dev/null || command -v emcc >/dev/null || missing "no emcc on PATH (scripts/deps.sh installs emscripten)"
[ -n "${CHROMIUM:-}" ] || command -v chromium >/dev/null || command -v chromium-browser >/dev/null ||
  missing "no chromium on PATH (scripts/deps.sh installs chromium, or set CHROMIUM to the browser)"

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset web && cmake --build --preset web
if [ -z "${VORMIX_BINARY:-}" ]; then
  cmake --preset release-tests >/dev/null
  cmake --build --preset release-tests --target vormix sound_check vormix-board
  export VORMIX_BINARY="$PWD/build/release-tests/vormix"
fi
export VORMIX_SOUND_CHECK="${VORMIX_SOUND_CHECK:-$(dirname "$VORMIX_BINARY")/sound_check}"
[ -x "$VORMIX_BINARY" ] || missing "no native program at $VORMIX_BINARY (VORMIX_BINARY)"
[ -x "$VORMIX_SOUND_CHECK" ] || missing "no sound check at $VORMIX_SOUND_CHECK (VORMIX_SOUND_CHECK)"
cd frontends/web/test
npm ci --no-audit --no-fund --loglevel=error || missing "npm ci failed: the npm registry is needed once for playwright-core and axe-core"
# One file at a time: the pacing and sound figures want the machine to themselves.
node --test --test-concurrency=1 wait_stack.test.mjs page.test.mjs app.test.mjs board.test.mjs sound.test.mjs access.test.mjs viewer.test.mjs practice.test.mjs media.test.mjs
