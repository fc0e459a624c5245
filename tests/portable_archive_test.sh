#!/usr/bin/env bash
# The portable archive: the archive's component installed from this build as it stands, packed by
# cpack with the build's package settings, unpacked into a fresh folder; its ./vormix plays a
# golden game there, with a home of its own, and links no library by a path of ours.
# Nothing is built: cpack's own install step would first bring the whole tree up to date, in the
# middle of a test run whose other tests use it.
#   portable_archive_test.sh BUILD_DIR REPLAY
set -euo pipefail
build=$1
replay=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"${CMAKE:-cmake}" --install "$build" --component portable --strip --prefix "$work/stage" >"$work/install.log" || {
  cat "$work/install.log"
  exit 1
}
cat >"$work/config.cmake" <<CONFIG
include("$build/CPackConfig.cmake")
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_INSTALLED_DIRECTORIES "$work/stage;.")
set(CPACK_PROJECT_CONFIG_FILE "")
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
CONFIG
"${CPACK:-cpack}" -G TGZ --config "$work/config.cmake" -B "$work/out" >"$work/cpack.log" || {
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

# What the README says the archive needs is what the program needs: its C library and C++ library
# versions, and each library it loads.
needs=$(tr '\n' ' ' <README.md | tr -s ' ')
glibc=$(objdump -T vormix | grep -o 'GLIBC_2\.[0-9]*' | sed 's/GLIBC_//' | sort -V -u | tail -n1)
grep -qF "glibc $glibc or later" <<<"$needs" || { echo "the README does not say glibc $glibc or later"; exit 1; }
cxx=$(objdump -T vormix | grep -o 'GLIBCXX_3\.4\.[0-9]*' | sed 's/GLIBCXX_3\.4\.//' | sort -n -u | tail -n1)
# GCC 11's C++ library is GLIBCXX_3.4.29, GCC 12's 3.4.30.
gcc=$((cxx - 18))
grep -qF "GCC $gcc's C++ library or later" <<<"$needs" || { echo "the README does not say GCC $gcc's C++ library"; exit 1; }
for library in $(readelf -d vormix | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  case "$library" in
    libc.so.* | libm.so.* | libgcc_s.so.* | libstdc++.so.* | ld-linux*) continue ;;
    libasan.so.* | libubsan.so.*) continue ;;  # a sanitizer build's, in no release
    libcpp-httplib.so.* | libssl.so.* | libcrypto.so.*) continue ;;  # --submit's, in the test builds only
    libSDL2-2.0.so.*) name=SDL2 ;;
    libpng16.so.*) name=libpng ;;
    libz.so.*) name=zlib ;;
    libinih.so.*) name=inih ;;
    libX11.so.*) name=libX11 ;;
    libxcb.so.* | libxcb-shm.so.*) name=libxcb ;;
    libavformat.so.* | libavcodec.so.* | libavutil.so.*) name=FFmpeg ;;
    *) echo "the program loads $library: name it among the archive's needs in the README and here"; exit 1 ;;
  esac
  grep -qE "the system's [^.]*\b$name\b" <<<"$needs" || { echo "the README does not say the archive needs $name"; exit 1; }
done

env -i PATH=/usr/bin:/bin HOME="$work/home" ./vormix --version | grep -qx "vormix [0-9][0-9.]*"
env -i PATH=/usr/bin:/bin HOME="$work/home" ./vormix --headless --play "$replay" >"$work/play.log"
grep -q "THANK YOU FOR PLAYING VORMIX MAN" "$work/play.log"
echo "portable archive: $(basename "${archives[0]}") unpacked and played $(basename "$replay")"
