#!/usr/bin/env bash
# Measures the desktop program at play: CPU use over 30 s of a demonstration game at 60 display
# periods a second under its own Xvfb, with SDL's disk sound driver; peak memory; the sound's
# delay as the program reports it. Usage: frontends/sdl/measure.sh [path/to/vormix [options]]
set -euo pipefail
binary=${1:-build/release/vormix}
shift || true
work=$(mktemp -d)
exec 3> >(cat > "$work/display")
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -1 "$work/display")
mkdir "$work/dos"
XDG_DATA_HOME="$work/data" "$binary" --headless --frames 1 > /dev/null
cp "$work/data/vormix-man/VORMIX.EXE" "$work/dos/"

DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" \
  "$binary" --dir "$work/dos" --seed 5 --scale 3 --start 0 --frames 2100 --stats "$@" > /dev/null 2> "$work/err" &
pid=$!
# Time on a processor in nanoseconds (the clock ticks of /proc/PID/stat count 10 ms steps).
cpu_ns() { awk '{print $1}' "$1"; }
sleep 2
declare -A before
for t in /proc/$pid/task/*; do before[$t]=$(cpu_ns "$t/schedstat"); done
start=$(date +%s.%N)
sleep 30
end=$(date +%s.%N)
total=0
for t in /proc/$pid/task/*; do
  used=$(( $(cpu_ns "$t/schedstat") - ${before[$t]:-0} ))
  total=$((total + used))
  awk -v n="$(cat "$t/comm")" -v u="$used" -v s="$start" -v e="$end" \
    'BEGIN { printf "  thread %-14s %6.3f%% of one core\n", n, 100 * u / 1e9 / (e - s) }'
done
awk -v u="$total" -v s="$start" -v e="$end" \
  'BEGIN { printf "CPU over %.1f s of play: %.3f%% of one core\n", e - s, 100 * u / 1e9 / (e - s) }'
grep VmHWM /proc/$pid/status | awk '{printf "peak memory (VmHWM): %.1f MB\n", $2 / 1024}'
wait $pid
grep '^vormix:' "$work/err" || true
