#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
#   scripts/deps.sh          everything: the test suite, the window tests under Xvfb, the browser
#                            build and its tests, the benchmarks and the Debian package's checks
#   scripts/deps.sh --play   only what building and running the game needs (scripts/play.sh)
set -euo pipefail
# Building and running the program.
play=(build-essential cmake pkg-config libpng-dev libcli11-dev nlohmann-json3-dev libsimpleini-dev
      libsdl2-dev libx11-dev libxcb1-dev libxcb-shm0-dev)
# Developing it: tests, window tests, the browser build, benchmarks, the fuzz targets, videos.
develop=(ccache libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev xvfb xauth libx11-dev libxtst-dev
         emscripten chromium nodejs python3 curl clang libclang-rt-14-dev
         libavformat-dev libavcodec-dev libavutil-dev ffmpeg)
# The board server (board/) and its load measurements.
board=(libcpp-httplib-dev libpqxx-dev libsqlite3-dev libssl-dev postgresql wrk)
# Packaging it: the manual page, the Debian package and its checks.
package=(help2man dpkg-dev file lintian desktop-file-utils appstream)
case "${1:-}" in
  --play) packages=("${play[@]}") ;;
  "") packages=("${play[@]}" "${develop[@]}" "${board[@]}" "${package[@]}") ;;
  *) echo "usage: scripts/deps.sh [--play]" >&2; exit 2 ;;
esac
# The browser build (terser, Closure) and the page tests (playwright-core) install their tools
# with npm, which some Node.js packages bring along.
[ "${1:-}" = --play ] || command -v npm >/dev/null 2>&1 || packages+=(npm)
exec "$(dirname "$0")/apt_install.sh" "${packages[@]}"
