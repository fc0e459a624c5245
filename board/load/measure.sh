#!/usr/bin/env bash
# The board's figures on this machine, every request to 127.0.0.1:
#   verification: games verified a second with one worker and with WORKERS (level 13's golden game)
#   reads: GET /api/board p50/p99 with 100,000 stored games, 200 readers, submissions going on
#   memory: the server's resident size during the reads
#     board/load/measure.sh [sqlite|postgres]     (build the release-tests preset first)
set -euo pipefail
source "$(dirname "$0")/common.sh"
store=${1:-sqlite}
WORKERS=${WORKERS:-8}
SECONDS_EACH=${SECONDS_EACH:-15}
work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
  [ -n "${BOARD_PID:-}" ] && kill "$BOARD_PID" 2>/dev/null || true
  [ -n "${PG_DIR:-}" ] && pg_stop immediate 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
open_args=(--submit-rate 0 --name-rate 0 --read-rate 0 --queue 10000 ${BOARD_ARGS:-})
level13=$ROOT/tests/replays/level_13.vrp

fresh_db() {
  if [ "$store" = postgres ]; then
    [ -n "${PG_DIR:-}" ] && pg_stop immediate && rm -rf "$PG_DIR"
    pg_start "$work/pg$1"
    DB=$PG_URL
  else
    DB=$work/board$1.sqlite
  fi
}

echo "== verification ($store): $level13, $(grep -c '^key' "$level13") keys, $(awk '/^final/ {print $2}' "$level13") display periods"
for w in 1 "$WORKERS"; do
  fresh_db "v$w"
  board_start "$work/verify$w.log" --db "$DB" --workers "$w" "${open_args[@]}"
  out=$(REPLAYS=$level13 wrk -t"$w" -c"$((w * 2))" -d"${SECONDS_EACH}s" -s "$(dirname "$0")/submit.lua" "$BOARD_URL" 2>&1)
  rate=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  bad=$(awk '/Non-2xx/ {print $5}' <<<"$out")
  echo "workers $w: $rate games verified/s ($(awk -v r="$rate" -v w="$w" 'BEGIN {printf "%.1f", r / w}') per worker), non-2xx: ${bad:-0}"
  kill "$BOARD_PID"
  wait "$BOARD_PID" 2>/dev/null || true
  BOARD_PID=
done

echo "== reads ($store): 100000 games, 200 readers, submissions going on"
fresh_db r
board_start "$work/read.log" --db "$DB" --workers 4 --http-threads 512 "${open_args[@]}"
kill "$BOARD_PID"
wait "$BOARD_PID" 2>/dev/null || true
if [ "$store" = postgres ]; then
  python3 "$(dirname "$0")/seed_games.py" postgres "$PG_PORT" 100000
else
  python3 "$(dirname "$0")/seed_games.py" sqlite "$DB" 100000
fi
board_start "$work/read.log" --db "$DB" --workers 4 --http-threads 512 "${open_args[@]}"
make_games "$work/games" 200
REPLAYS="$(ls "$work"/games/*.vrp | tr '\n' ' ') $level13" \
  wrk -t2 -c4 -d"$((SECONDS_EACH + 4))s" -s "$(dirname "$0")/submit.lua" "$BOARD_URL" >"$work/submit.out" 2>&1 &
submitter=$!
sleep 1
for period in all today month; do
  out=$(wrk -t4 -c200 -d"${SECONDS_EACH}s" --latency "$BOARD_URL/api/board?period=$period" 2>&1)
  echo "period=$period: $(awk '/Requests\/sec/ {print $2}' <<<"$out") reads/s, p50 $(awk '$1 == "50%" {print $2}' <<<"$out"), p99 $(awk '$1 == "99%" {print $2}' <<<"$out"), errors: $(grep -E 'Non-2xx|Socket errors' <<<"$out" | tr -s ' ' | tr '\n' ' ')"
  [ "$period" = all ] && echo "server memory during reads: $(rss_kib "$BOARD_PID") KiB resident"
done
wait "$submitter" || true
echo "$(grep submissions "$work/submit.out") alongside; stored games now: $(curl -s "$BOARD_URL/api/board" >/dev/null; [ "$store" = postgres ] && pg_sql 'SELECT COUNT(*) FROM games' || python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('SELECT COUNT(*) FROM games').fetchone()[0])" "$DB")"
echo "server memory at most: $(hwm_kib "$BOARD_PID") KiB"
