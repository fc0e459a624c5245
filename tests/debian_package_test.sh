#!/usr/bin/env bash
# The Debian package made by cpack from this build: two packings of one commit are the same bytes,
# and it carries the licence of the game and the copyright file of every library in the program.
# The package's components are installed from this build as it stands and packed by cpack with
# the build's package settings; nothing is built: cpack's own install step would first bring the
# whole tree up to date, in the middle of a test run whose other tests use it.
#   debian_package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for component in data debian; do
  "${CMAKE:-cmake}" --install "$build" --component "$component" --strip --prefix "$work/stage/usr" >>"$work/install.log" || {
    cat "$work/install.log"
    exit 1
  }
done
cat >"$work/config.cmake" <<CONFIG
include("$build/CPackConfig.cmake")
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_INSTALLED_DIRECTORIES "$work/stage;.")
set(CPACK_DEB_COMPONENT_INSTALL OFF)
CONFIG
pack() {
  "${CPACK:-cpack}" -G DEB --config "$work/config.cmake" -B "$work/$1" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    exit 1
  }
}
pack first
# A packing a second later must not differ for the clock.
sleep 1
pack second
debs=("$work"/first/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "no single package: ${debs[*]}"; exit 1; }
second="$work/second/$(basename "${debs[0]}")"
cmp "${debs[0]}" "$second" || { echo "two packings of one build differ"; exit 1; }

listing=$(dpkg-deb -c "${debs[0]}" | awk '{ print $6 }')
doc=./usr/share/doc/vormix-man
missing=0
for file in copyright licences/CLI11 licences/nlohmann-json licences/SDL2 licences/libpng licences/zlib \
            licences/GCC-runtime-library-exception; do
  grep -qx "$doc/$file" <<<"$listing" || { echo "the package lacks $doc/$file"; missing=1; }
done
# One settings parser or the other, whichever the program uses.
grep -qE "^$doc/licences/(inih|SimpleIni)$" <<<"$listing" || { echo "the package lacks the settings parser's licence"; missing=1; }
dpkg-deb --fsys-tarfile "${debs[0]}" | tar -xO "$doc/copyright" | grep -q "^License: Expat" ||
  { echo "the copyright file names no Expat (MIT) licence"; missing=1; }
# Every date inside is the commit's, not the packing's.
epoch=$(git -C "$(dirname "$0")" log -1 --format=%ct 2>/dev/null || true)
if [ -n "$epoch" ]; then
  dates=$(TZ=UTC0 dpkg-deb -c "${debs[0]}" | awk '{ print $4 " " $5 }' | sort -u)
  [ "$dates" = "$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')" ] ||
    { echo "dates in the package other than the commit's: $dates"; missing=1; }
fi
[ $missing -eq 0 ]
echo "Debian package: $(basename "${debs[0]}"), packed twice the same, with its licences"
