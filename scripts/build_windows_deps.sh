#!/usr/bin/env bash
# Builds the libraries the Windows build links (SDL2 and libpng; zlib is Debian's
# libz-mingw-w64-dev) with MinGW-w64 from Debian's own source packages, as static libraries that
# go into the one vormix.exe, and installs them into one prefix with the header-only libraries
# (CLI11, nlohmann/json, SimpleIni): scripts/build_windows_deps.sh [PREFIX] (default build/windows-deps).
# Each build is kept per source version in ${XDG_CACHE_HOME:-~/.cache}/vormix-man/windows-deps/.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${1:-$repo/build/windows-deps}"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/vormix-man/windows-deps"
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"
sources=(libsdl2 libpng1.6)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

"$repo/scripts/apt_install.sh" g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev \
  libz-mingw-w64-dev dpkg-dev cmake ninja-build libcli11-dev nlohmann-json3-dev libsimpleini-dev

# Writes the deb-src twin of every Debian archive entry apt already uses into files of our own;
# true when that changed one of them.
source_entries_changed() {
  local dir=/etc/apt/sources.list.d
  local deb822 oneline
  deb822="$(for f in "$dir"/*.sources; do
              [ -e "$f" ] && [ "$(basename "$f")" != vormix-man-src.sources ] && { cat "$f"; echo; }
            done | awk '
    function flush() {
      if (para != "" && types ~ /(^| )deb( |$)/ && uris ~ /debian/) { sub(/Types:[^\n]*/, "Types: deb-src", para); printf "%s\n", para }
      para = ""; types = ""; uris = ""
    }
    /^[ \t]*$/ { flush(); next }
    /^#/ { next }
    { para = para $0 "\n" }
    /^Types:/ { types = $0; sub(/^Types:[ \t]*/, "", types) }
    /^URIs:/ { uris = $0 }
    END { flush() }')"
  oneline="$(cat /etc/apt/sources.list "$dir"/*.list 2>/dev/null |
             awk '$1 == "deb" && /debian/ { $1 = "deb-src"; print }' | grep -v '^$' || true)"
  local changed=1
  if [ -n "$deb822" ]; then
    [ "$(cat "$dir/vormix-man-src.sources" 2>/dev/null)" = "$deb822" ] || {
      printf '%s\n' "$deb822" | $sudo tee "$dir/vormix-man-src.sources" >/dev/null; changed=0; }
  fi
  if [ -n "$oneline" ]; then
    [ "$(cat "$dir/vormix-man-src.list" 2>/dev/null)" = "$oneline" ] || {
      printf '%s\n' "$oneline" | $sudo tee "$dir/vormix-man-src.list" >/dev/null; changed=0; }
  fi
  if [ -z "$deb822$oneline" ]; then
    echo "build_windows_deps: no Debian archive among apt's sources" >&2
    exit 1
  fi
  return $changed
}
if source_entries_changed || ! apt-cache showsrc libsdl2 >/dev/null 2>&1; then
  $sudo apt-get update -qq
fi

# The source versions apt knows, newest first. An archive mirror may lack the newest one a
# security update names, so the next is taken when a download fails.
source_versions() {
  apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u -r -V
}

configure_options() {
  case "$1" in
    libsdl2) echo "-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF" ;;
    libpng1.6) echo "-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DZLIB_USE_STATIC_LIBS=ON" ;;
  esac
}

# Builds one source package into `out`; status 2 when the archive does not serve its source.
build_one() (
  name="$1" version="$2" out="$3"
  work="$(mktemp -d)"
  chmod 755 "$work"  # apt's download user writes into it
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && apt-get source -qq --only-source "$name=$version" >/dev/null 2>"$work/source.log") || exit 2
  src="$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1)"
  # shellcheck disable=SC2046
  cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="/usr/x86_64-w64-mingw32;$prefix" \
    $(configure_options "$name") >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
  cmake --build "$work/build" -j4 >"$work/build.log" 2>&1 || { tail -n 50 "$work/build.log" >&2; exit 1; }
  cmake --install "$work/build" >/dev/null || exit 1
  # Debian's record of the package's authors and licences goes into the release zip.
  mkdir -p "$out/share/licenses/$name"
  cp "$src/debian/copyright" "$out/share/licenses/$name/copyright"
)

mkdir -p "$prefix" "$cache"
# What an earlier run put there of a library no longer used must not be linked.
rm -rf "$prefix/include/ini.h" "$prefix/lib/libinih.a" "$prefix/lib/pkgconfig/inih.pc" "$prefix/share/licenses/libinih"
for name in "${sources[@]}"; do
  found=""
  for version in $(source_versions "$name"); do
    out="$cache/$name-$version-static"
    if [ ! -e "$out/.built" ]; then
      echo "building $name $version for Windows"
      rm -rf "$out"
      status=0
      build_one "$name" "$version" "$out" || status=$?
      [ $status -eq 2 ] && { echo "  source of $name $version not in the archive"; rm -rf "$out"; continue; }
      [ $status -eq 0 ] || exit $status
      touch "$out/.built"
    fi
    found="$out"
    break
  done
  if [ -z "$found" ]; then
    echo "build_windows_deps: no source of $name could be fetched" >&2
    exit 1
  fi
  cp -a "$found/." "$prefix/"
done
rm -f "$prefix/.built"
# The header-only libraries from their Debian packages: just their own headers and CMake files,
# so the cross build never sees the build machine's C library headers in /usr/include.
for lib in CLI:CLI11 nlohmann:nlohmann_json; do
  rm -rf "$prefix/include/${lib%%:*}" "$prefix/share/cmake/${lib#*:}"
  mkdir -p "$prefix/share/cmake"
  cp -a "/usr/include/${lib%%:*}" "$prefix/include/"
  cp -a "/usr/share/cmake/${lib#*:}" "$prefix/share/cmake/"
done
# SimpleIni is one header; its licence (MIT) goes into the zip with the others.
mkdir -p "$prefix/include" "$prefix/share/licenses/libsimpleini"
cp /usr/include/SimpleIni.h "$prefix/include/"
cp /usr/share/doc/libsimpleini-dev/copyright "$prefix/share/licenses/libsimpleini/copyright"
# zlib's DLL from libz-mingw-w64, beside the others so the zip takes all of them from one place.
mkdir -p "$prefix/bin"
cp -a /usr/x86_64-w64-mingw32/lib/zlib1.dll "$prefix/bin/"
echo "Windows libraries in $prefix"
