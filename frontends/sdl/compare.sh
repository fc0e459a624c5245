#!/usr/bin/env bash
# Measures two builds of the desktop program side by side: frontends/sdl/measure.sh on each, the
# two at the same time, so that the machine's other load weighs on both alike; ROUNDS rounds.
# Usage: frontends/sdl/compare.sh OLD-PROGRAM NEW-PROGRAM [ROUNDS]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: frontends/sdl/compare.sh OLD-PROGRAM NEW-PROGRAM [ROUNDS]" >&2; exit 2; }
old=$1
new=$2
rounds=${3:-4}
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for round in $(seq "$rounds"); do
  "$here/measure.sh" "$old" > "$work/old" &
  measuring=$!
  "$here/measure.sh" "$new" > "$work/new"
  wait $measuring
  echo "round $round"
  sed 's/^/  old: /' "$work/old"
  sed 's/^/  new: /' "$work/new"
done
