#!/usr/bin/env bash
# Makes the Windows release zip from the windows preset's build:
# build/windows/vormix-man-<version>-win64.zip with vormix.exe, the DLLs it loads, the README and
# the licence texts of everything linked in. Prints the zip's path.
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
# The DLLs the program imports, and theirs, that come from our libraries (the rest are Windows' own).
queue=("$stage/vormix.exe")
while [ ${#queue[@]} -gt 0 ]; do
  file="${queue[0]}"
  queue=("${queue[@]:1}")
  for dll in $(x86_64-w64-mingw32-objdump -p "$file" | awk '/DLL Name:/ { print $3 }'); do
    if [ -e "$deps/bin/$dll" ] && [ ! -e "$stage/$dll" ]; then
      x86_64-w64-mingw32-strip -o "$stage/$dll" "$deps/bin/$dll"
      queue+=("$stage/$dll")
    fi
  done
done

cp "$repo/README.md" "$stage/README.md"
cp "$deps/share/licenses/libsdl2/copyright" "$stage/licences/SDL2.txt"
cp "$deps/share/licenses/libpng1.6/copyright" "$stage/licences/libpng.txt"
cp "$deps/share/licenses/libsimpleini/copyright" "$stage/licences/SimpleIni.txt"
cp /usr/share/doc/libz-mingw-w64/copyright "$stage/licences/zlib.txt"
# The C++ runtime is linked in under the GCC Runtime Library Exception; the thread library
# (winpthreads) and the MinGW-w64 start-up code carry their own notices.
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licences/mingw-w64.txt"

zip="$build/$name.zip"
rm -f "$zip"
(cd "$build/package" && cmake -E tar cf "$zip" --format=zip "$name")
echo "$zip"
