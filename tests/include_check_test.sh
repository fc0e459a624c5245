#!/usr/bin/env bash
# scripts/check_includes.sh passes the tree as it is and fails a tree with one include against the
# layering: a display file reaching up into the game, and a machine file including an OS header.
set -euo pipefail
check="$1/scripts/check_includes.sh"
"$check" "$1" >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for case in 'src/display/up.cpp:#include "game/play_loop.h"' 'src/platform/os.cpp:#include <unistd.h>' \
            'frontends/common/up.cpp:#include "sdl/screen.h"' 'src/newfolder/x.cpp:#include "program.h"'; do
  rm -rf "$work/tree" && mkdir -p "$work/tree"
  file="${case%%:*}"
  mkdir -p "$work/tree/$(dirname "$file")"
  echo "${case#*:}" >"$work/tree/$file"
  if out="$("$check" "$work/tree")"; then
    echo "not refused: $case"
    exit 1
  fi
  grep -q "^$file: includes" <<<"$out" || { echo "refused without naming $file: $out"; exit 1; }
done
echo "ok"
