#!/bin/sh
# Builds the libFuzzer targets with clang: key_script_fuzz, replay_fuzz, high_score_fuzz, options_fuzz.
#   fuzz/build.sh [OUTPUT_DIRECTORY]        (default build/fuzz)
# Run one, e.g. for ten minutes with the kept inputs as its seed corpus:
#   mkdir -p build/fuzz/corpus/replay
#   build/fuzz/replay_fuzz -max_total_time=600 build/fuzz/corpus/replay tests/fuzz_regressions/replay
# A crash leaves crash-<hash> in the current directory: keep it under tests/fuzz_regressions/<target>/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/fuzz}
cxx=${CXX:-clang++}
mkdir -p "$out"
flags="-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I$root/src -I$root/frontends"

build() {
  name=$1
  shift
  echo "building $out/$name"
  # shellcheck disable=SC2086
  "$cxx" $flags -o "$out/$name" "$root/fuzz/$name.cpp" "$@"
}

build key_script_fuzz "$root/frontends/common/key_script.cpp"
build replay_fuzz "$root/frontends/common/replay.cpp"
build high_score_fuzz "$root/src/shell/high_score.cpp" "$root/src/platform/dos_files.cpp" "$root/src/data/tunes.cpp" \
  "$root/frontends/common/dos_open_posix.cpp"
build options_fuzz "$root/frontends/common/options.cpp" "$root/frontends/common/key_script.cpp"
