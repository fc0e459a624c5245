#!/usr/bin/env bash
# Writes the golden games' check and final hashes again after a change of the state hash itself,
# their input untouched: each game is played back and recorded anew, and its "#" lines (the
# expectations golden_test.cpp checks, the bot's summary) are carried over. It stops when a game's
# input would come out different, or when a game no longer ends at its recorded display period.
# For a change of the game's behaviour, use rerecord.sh instead.
#   tests/replays/restamp.sh [PROGRAM]      (default: build/release-tests/vormix)
set -euo pipefail
cd "$(dirname "$0")/../.."
program="${1:-build/release-tests/vormix}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for replay in tests/replays/*.vrp; do
  name="$(basename "$replay")"
  status=0
  "$program" --headless --play "$replay" --record "$work/$name" >/dev/null 2>"$work/err" || status=$?
  # A game whose hashes changed is told as not matching (3); anything else is a failure.
  if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then
    cat "$work/err" >&2
    exit 1
  fi
  strip() { grep -v -E '^(#|check |final |VORMIX-REPLAY )' "$1"; }
  if ! diff <(strip "$replay") <(strip "$work/$name") >/dev/null; then
    echo "restamp.sh: $name: the input played back differs from the recorded one" >&2
    exit 1
  fi
  if [ "$(grep '^final ' "$replay" | cut -d' ' -f2)" != "$(grep '^final ' "$work/$name" | cut -d' ' -f2)" ]; then
    echo "restamp.sh: $name: the game no longer ends at its recorded display period" >&2
    exit 1
  fi
  { cat "$work/$name"; grep '^#' "$replay"; } >"$work/$name.whole"
  mv "$work/$name.whole" "$replay"
  echo "$name: $(grep '^final ' "$replay")"
done
