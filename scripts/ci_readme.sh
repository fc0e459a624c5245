#!/usr/bin/env bash
# CI for the README's commands that need a display or run until they are stopped: the quick
# start's play command opens its window under a virtual X server and is ended as a closed window
# would end it, a capture of the window's sound is checked, and the browser build's web server is
# asked for the page. Needs the packages of scripts/deps.sh and the browser build (scripts/test.sh
# makes it).
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Polls `what` (a command) for up to 60 s.
wait_for() {
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

echo "== scripts/play.sh under Xvfb"
Xvfb :97 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=:97 SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
wait_for test -e /tmp/.X11-unix/X97
scripts/play.sh >"$work/play.out" 2>"$work/play.err" &
play=$!
pids+=($play)
# Running once the first run has made its VORMIX.EXE; ended as a closed window would end it.
wait_for test -e "$work/data/vormix-man/VORMIX.EXE"
sleep 3
kill -TERM "$play"
status=0
wait "$play" || status=$?
if [ "$status" -ne 0 ] || ! grep -q "VORMIX" "$work/play.out"; then
  echo "scripts/play.sh ended with status $status"
  cat "$work/play.out" "$work/play.err"
  exit 1
fi
echo "scripts/play.sh: window opened, ended cleanly, closing notice printed"

echo "== a capture of the window's sound, checked (the README's commands)"
cmake --preset release-tests && cmake --build --preset release-tests
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/tmp/sound.raw build/release-tests/vormix --start 0 --frames 2400 >/dev/null
build/release-tests/sound_check /tmp/sound.raw >"$work/sound.json"
# The figures are judged by the window's sound tests; here the commands are shown to work.
python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); print("sound_check:", {k: r.get(k) for k in
  ("seconds", "notes", "worst_jump", "shortest_fade_ms", "worst_pitch_cents", "worst_non_harmonic_db")})' \
  "$work/sound.json"
rm -f /tmp/sound.raw

echo "== the browser build's web server"
python3 -m http.server -d build/web/site 8000 >/dev/null 2>&1 &
pids+=($!)
wait_for curl -fs -o "$work/index.html" http://localhost:8000/
grep -q "<title>VORMIX MAN</title>" "$work/index.html"
curl -fsS -o /dev/null http://localhost:8000/vormix.wasm
echo "python3 -m http.server: the page and its wasm served"
