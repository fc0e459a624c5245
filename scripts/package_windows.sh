#!/usr/bin/env bash
# Makes the Windows release zip from the windows preset's build:
# build/windows/vormix-man-<version>-win64.zip with vormix.exe (all its libraries linked in), the
# players' README.txt, the game's licence and the copyright files of everything linked in (the
# build collects them in build/windows/licences). Prints the zip's path.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/windows"
deps="$repo/build/windows-deps"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || { echo "package_windows: configure and build the windows preset first" >&2; exit 1; }
name="vormix-man-$version-win64"
stage="$build/package/$name"
rm -rf "$build/package"
mkdir -p "$stage/licences"

x86_64-w64-mingw32-strip -o "$stage/vormix.exe" "$build/vormix.exe"
# One program: it loads no DLL but Windows' own.
for dll in $(x86_64-w64-mingw32-objdump -p "$stage/vormix.exe" | awk '/DLL Name:/ { print $3 }'); do
  if find "$deps" /usr/x86_64-w64-mingw32 -iname "$dll" | grep -q .; then
    echo "package_windows: vormix.exe loads $dll, which Windows does not have" >&2
    exit 1
  fi
done

# The players' README and the licences, with Windows' line ends.
crlf() { sed 's/\r\?$/\r/' "$1" >"$2"; }
crlf "$repo/packaging/windows/README.txt" "$stage/README.txt"
crlf "$repo/LICENSE" "$stage/LICENSE.txt"
for licence in "$build"/licences/*; do
  crlf "$licence" "$stage/licences/$(basename "$licence").txt"
done

zip="$build/$name.zip"
rm -f "$zip"
(cd "$build/package" && cmake -E tar cf "$zip" --format=zip "$name")
echo "$zip"
