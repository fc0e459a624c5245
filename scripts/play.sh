#!/usr/bin/env bash
# Builds the optimised game alone (no tests, benchmarks or browser build) and starts it; arguments
# go to vormix.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --play
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target vormix
exec build/release/vormix "$@"
