#!/usr/bin/env bash
# Records the golden games again, after a change of the game's behaviour that is meant (commit
# the new replays with that change and say why). Each game is played by tools/find_route, a bot
# at the keyboard that is a pure function of its options, and ends with "# expect" lines: the
# state-dump fields tests/golden_test.cpp checks besides the final state hash. The replays hold
# the state hash every 5 s of play ("check" lines), which a playback compares as it goes.
#   tests/replays/rerecord.sh [NAME ...]      (default: all; level_13 takes some minutes)
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset bench >/dev/null
cmake --build --preset bench --target find_route >/dev/null
bot=build/bench/find_route
out=tests/replays

record() {
  local name=$1
  shift
  "$bot" "$@" --out "$out/$name.vrp"
}

names=("$@")
[ ${#names[@]} -eq 0 ] && names=(attract_demo one_player two_players level_13 ends_in_game)
for name in "${names[@]}"; do
  case $name in
    # The title, the attract sequence and a demonstration game to its end, no key pressed; "q"
    # on the title that follows.
    attract_demo) record attract_demo --seed 7 --players 0 ;;
    # "1" on the title; four levels with power pills and monsters eaten, then "q" twice.
    one_player) record one_player --seed 5 --players 1 --until-level 4 ;;
    # "2" on the title; a careless bot loses every life, the turn changing at each.
    two_players) record two_players --seed 3 --players 2 --careless ;;
    # "1" on the title; played on to level 13, then "q" twice.
    level_13) record level_13 --seed 1 --players 1 --until-level 13 ;;
    # "2" on the title; played on to level 2, where the run ends as a closed window ends it, the
    # game on screen: its final state holds the maze, the status line and the sprites.
    ends_in_game) record ends_in_game --seed 11 --players 2 --until-level 2 --end-in-game ;;
    *) echo "rerecord.sh: no golden game \"$name\"" >&2; exit 2 ;;
  esac
done
