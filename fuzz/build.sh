#!/bin/sh
# Builds the libFuzzer targets with clang (Debian's clang and libclang-rt-14-dev): key_script_fuzz,
# replay_fuzz, high_score_fuzz, options_fuzz, settings_fuzz.
#   fuzz/build.sh [OUTPUT_DIRECTORY]        (default build/fuzz)
# Run one, e.g. for ten minutes with the kept inputs as its seed corpus:
#   mkdir -p build/fuzz/corpus/replay
#   build/fuzz/replay_fuzz -max_total_time=600 build/fuzz/corpus/replay tests/fuzz_regressions/replay
# A crash leaves crash-<hash> in the current directory: keep it under tests/fuzz_regressions/<target>/.
# fuzz/run.sh runs each target for a while on the kept inputs.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/fuzz}
cxx=${CXX:-clang++}
mkdir -p "$out/generated"
# The header CMake writes from the project's version.
version=$(sed -n 's/^project(vormix VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
sed "s/@PROJECT_VERSION@/$version/" "$root/src/version.h.in" >"$out/generated/version.h"
flags="-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I$root/src -I$root/frontends -I$out/generated"
common="$root/frontends/common"
# The host layer (os_posix.cpp, for host_fopen; named_file for the files the user names) and
# what it leans on.
host="$common/os_posix.cpp $common/named_file.cpp $common/named_file_posix.cpp $common/dos_open_posix.cpp
      $root/src/platform/dos_files.cpp $root/src/data/tunes.cpp"

build() {
  name=$1
  shift
  echo "building $out/$name"
  # shellcheck disable=SC2086
  "$cxx" $flags -o "$out/$name" "$root/fuzz/$name.cpp" "$@"
}

build key_script_fuzz "$common/key_script.cpp"
# shellcheck disable=SC2086
build replay_fuzz "$common/replay.cpp" $host
build high_score_fuzz "$root/src/shell/high_score.cpp" "$root/src/platform/dos_files.cpp" "$root/src/data/tunes.cpp" \
  "$common/dos_open_posix.cpp"
build options_fuzz "$common/options.cpp" "$common/help_format.cpp" "$common/key_script.cpp"
# shellcheck disable=SC2086
build settings_fuzz "$common/settings_file.cpp" "$common/settings_write.cpp" "$common/settings_path.cpp" \
  "$common/options.cpp" "$common/help_format.cpp" "$common/key_script.cpp" "$common/printable.cpp" "$common/user_file_posix.cpp" $host
