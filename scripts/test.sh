#!/usr/bin/env bash
# Builds the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer and runs it,
# builds the optimised program with its tests (warnings as errors) and runs them too, then builds
# the browser build and drives it in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$(nproc)"
ctest --preset dev
cmake --preset release-tests >/dev/null
cmake --build --preset release-tests -j"$(nproc)"
ctest --preset release-tests
VORMIX_BINARY="$PWD/build/release-tests/vormix" frontends/web/test/run.sh
