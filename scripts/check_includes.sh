#!/usr/bin/env bash
# Checks that every #include "..." of src/ and frontends/ follows the layering written down in
# docs/HACKING.md: each folder of src/ includes only itself and the folders below it, the
# frontends reach into the game only through its top and its machine, and no game or machine code
# includes a header of the host. Prints each include against the rule and exits 1 when there is one.
#   scripts/check_includes.sh [ROOT]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# The folders of src/, lowest first. "." is the headers at the top of src/ (the program's state,
# its codes, its hash, the generated version).
layers=(platform data . shell maze display actors game title driver)

# Includes that go against the rule on purpose, as "file include": each is explained where it is.
exceptions=(
  "src/actors/monsters.cpp game/play_loop.h"  # a touch by a monster runs the life-lost sequence
)

# What a frontend folder may include: its own folder, the other frontend folders named, and the
# game's top, machine, tables and state.
declare -A frontend_allows=(
  [common]="common platform data . driver"
  [headless]="headless common platform data . driver"
  [icons]="icons data ."
  [sdl]="sdl common icons headless platform data . driver"
  [web]="web common icons platform data . driver"
  [.]="common headless sdl platform data . driver"
)

# Host headers that no code under src/ may include: the game and its machine call no OS.
host_headers='^(SDL|windows\.h|unistd\.h|fcntl\.h|sys/|emscripten|filesystem|fstream|iostream|thread|mutex|chrono|ctime|random)'

layer_index() {
  local i
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$1" ]; then
      echo "$i"
      return
    fi
  done
  echo -1
}

folder_of() {  # the first folder of an include path, "." for a header at the top
  case "$1" in
    */*) echo "${1%%/*}" ;;
    *) echo "." ;;
  esac
}

is_exception() {
  local e
  for e in "${exceptions[@]}"; do
    [ "$e" = "$1 $2" ] && return 0
  done
  return 1
}

failures=0
fail() {
  echo "$1: includes $2: $3"
  failures=$((failures + 1))
}

while IFS= read -r file; do
  rel="${file#src/}"
  here="$(folder_of "$rel")"
  here_index="$(layer_index "$here")"
  if [ "$here_index" -lt 0 ]; then
    fail "$file" "-" "src/$here is no layer of docs/HACKING.md; add it to the list in scripts/check_includes.sh"
    continue
  fi
  while IFS= read -r header; do
    if [[ "$header" =~ $host_headers ]]; then
      fail "$file" "<$header>" "a host header in the game or its machine"
    fi
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1/p' "$file")
  while IFS= read -r header; do
    is_exception "$file" "$header" && continue
    there="$(folder_of "$header")"
    there_index="$(layer_index "$there")"
    if [ "$there_index" -lt 0 ]; then
      fail "$file" "\"$header\"" "not a folder of src/"
    elif [ "$there_index" -gt "$here_index" ]; then
      fail "$file" "\"$header\"" "src/$there is above src/$here"
    fi
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
done < <([ -d src ] && find src -name '*.cpp' -o -name '*.h' -o -name '*.h.in' | sort)

while IFS= read -r file; do
  rel="${file#frontends/}"
  here="$(folder_of "$rel")"
  allowed="${frontend_allows[$here]:-}"
  if [ -z "$allowed" ]; then
    fail "$file" "-" "frontends/$here is not in the frontend rules of scripts/check_includes.sh"
    continue
  fi
  while IFS= read -r header; do
    is_exception "$file" "$header" && continue
    there="$(folder_of "$header")"
    case " $allowed " in
      *" $there "*) ;;
      *) fail "$file" "\"$header\"" "frontends/$here may include only: $allowed" ;;
    esac
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
done < <([ -d frontends ] && find frontends -name '*.cpp' -o -name '*.h' | sort)

if [ "$failures" -gt 0 ]; then
  echo "$failures include(s) against the layering of docs/HACKING.md"
  exit 1
fi
echo "includes follow the layering"
