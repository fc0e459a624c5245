#!/usr/bin/env bash
# The portable archive: made by cpack from this build, unpacked into a fresh folder, its ./vormix
# plays a golden game there, with a home of its own, and links no library by a path of ours.
#   portable_archive_test.sh BUILD_DIR REPLAY
set -euo pipefail
build=$1
replay=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"${CPACK:-cpack}" -G TGZ --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" || {
  cat "$work/cpack.log"
  exit 1
}
archives=("$work"/out/vormix-man-*-linux-*.tar.gz)
[ ${#archives[@]} -eq 1 ] && [ -f "${archives[0]}" ] || { echo "no single archive: ${archives[*]}"; exit 1; }

# Every entry lies in one folder named as the archive.
folder=$(basename "${archives[0]}" .tar.gz)
if tar -tzf "${archives[0]}" | grep -v "^$folder/"; then
  echo "entries outside $folder/"
  exit 1
fi
mkdir "$work/unpacked" "$work/home"
tar -xzf "${archives[0]}" -C "$work/unpacked"
cd "$work/unpacked/$folder"
for f in vormix README.md CHANGELOG.md LICENSE copyright licences/CLI11 licences/nlohmann-json licences/SDL2 \
         licences/libpng licences/zlib licences/GCC-runtime-library-exception; do
  [ -f "$f" ] || { echo "missing $f"; exit 1; }
done

[ -f licences/inih ] || [ -f licences/SimpleIni ] || { echo "missing the settings parser's licence"; exit 1; }

# Only the system's libraries: no run path, or one relative to the program's folder.
if readelf -d vormix | grep -E 'R(UN)?PATH' | grep -v '\$ORIGIN'; then
  echo "a run path outside the folder"
  exit 1
fi
if ldd vormix | grep -E '=> (/work|/home|/tmp|not found)|=> \.'; then
  echo "a library from outside the system"
  exit 1
fi

env -i PATH=/usr/bin:/bin HOME="$work/home" ./vormix --version | grep -qx "vormix [0-9][0-9.]*"
env -i PATH=/usr/bin:/bin HOME="$work/home" ./vormix --headless --play "$replay" >"$work/play.log"
grep -q "THANK YOU FOR PLAYING VORMIX MAN" "$work/play.log"
echo "portable archive: $(basename "${archives[0]}") unpacked and played $(basename "$replay")"
