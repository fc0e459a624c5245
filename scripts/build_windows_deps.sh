#!/usr/bin/env bash
# Builds the libraries the Windows build links (SDL2, libpng and inih; zlib is Debian's
# libz-mingw-w64-dev) with MinGW-w64 from Debian's own source packages, as static libraries that
# go into the one vormix.exe, and installs them into
# one prefix: scripts/build_windows_deps.sh [PREFIX] (default build/windows-deps).
# Each build is kept per source version in ${XDG_CACHE_HOME:-~/.cache}/vormix-man/windows-deps/.
# inih is optional: where the archive does not serve its source, the Windows program is built
# without the settings file, and comes with it by itself once the source is there.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${1:-$repo/build/windows-deps}"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/vormix-man/windows-deps"
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"
sources=(libinih libsdl2 libpng1.6)
optional=" libinih "

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

"$repo/scripts/apt_install.sh" g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev \
  libz-mingw-w64-dev dpkg-dev cmake ninja-build libcli11-dev nlohmann-json3-dev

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

# inih builds with Meson: the C library alone, linked into the program (no DLL), its parsing
# options left at their defaults.
meson_build() {
  local src="$1" out="$2" work="$3"
  "$repo/scripts/apt_install.sh" meson
  cat >"$work/cross.ini" <<CROSS
[binaries]
c = 'x86_64-w64-mingw32-gcc-posix'
ar = 'x86_64-w64-mingw32-ar'
strip = 'x86_64-w64-mingw32-strip'
windres = 'x86_64-w64-mingw32-windres'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
CROSS
  meson setup "$work/build" "$src" --cross-file "$work/cross.ini" --prefix "$out" --libdir lib --buildtype release \
    -Ddefault_library=static -Ddistro_install=true -Dwith_INIReader=false >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; return 1; }
  meson compile -C "$work/build" >"$work/build.log" 2>&1 || { tail -n 50 "$work/build.log" >&2; return 1; }
  meson install -C "$work/build" >/dev/null || return 1
  # The prefix is where the file lies, so that the copy in PREFIX points to itself.
  sed -i 's|^prefix=.*|prefix=${pcfiledir}/../..|' "$out"/lib/pkgconfig/*.pc
}

# Builds one source package into `out`; status 2 when the archive does not serve its source.
build_one() (
  name="$1" version="$2" out="$3"
  work="$(mktemp -d)"
  chmod 755 "$work"  # apt's download user writes into it
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && apt-get source -qq --only-source "$name=$version" >/dev/null 2>"$work/source.log") || exit 2
  src="$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1)"
  if [ ! -e "$src/CMakeLists.txt" ] && [ -e "$src/meson.build" ]; then
    meson_build "$src" "$out" "$work" || exit 1
  else
    # shellcheck disable=SC2046
    cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="/usr/x86_64-w64-mingw32;$prefix" \
      $(configure_options "$name") >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
    cmake --build "$work/build" -j4 >"$work/build.log" 2>&1 || { tail -n 50 "$work/build.log" >&2; exit 1; }
    cmake --install "$work/build" >/dev/null || exit 1
  fi
  # Debian's record of the package's authors and licences goes into the release zip.
  mkdir -p "$out/share/licenses/$name"
  cp "$src/debian/copyright" "$out/share/licenses/$name/copyright"
)

mkdir -p "$prefix" "$cache"
# What an earlier run put there of a library that is missing now must not be linked.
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
    if [[ $optional == *" $name "* ]]; then
      echo "  building without $name: the Windows program will read no settings file"
      continue
    fi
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
# zlib's DLL from libz-mingw-w64, beside the others so the zip takes all of them from one place.
mkdir -p "$prefix/bin"
cp -a /usr/x86_64-w64-mingw32/lib/zlib1.dll "$prefix/bin/"
echo "Windows libraries in $prefix"
