#!/usr/bin/env bash
# The board under faults, every request to 127.0.0.1 (build the release-tests preset first):
#  1. PostgreSQL restarted (fast, then crashed) under load by two board servers: every game a
#     server accepted (answered 200/201: committed) is in the database; the rest were told 503.
#  2. The two servers agree on the board.
#  3. A server killed (SIGKILL) while it verifies: nothing half-stored, every accepted game there.
#     board/load/faults.sh
set -euo pipefail
source "$(dirname "$0")/common.sh"
here=$(dirname "$0")
work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${PG_DIR:-}" ] && pg_stop immediate 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
open_args=(--submit-rate 0 --name-rate 0 --read-rate 0 --queue 10000 --workers 4)
make_games "$work/games" 400
failed=0
check() {
  if [ "$1" = ok ]; then echo "  ok: $2"; else echo "  FAILED: $2"; failed=1; fi
}

# Every accepted game's id among those the database holds, and each stored replay whole.
accepted_all_stored() {  # RESULTS STORED_IDS
  python3 - "$1" "$2" <<'PY'
import json, sys
results = [json.loads(l) for l in open(sys.argv[1])]
stored = set(int(x) for x in open(sys.argv[2]).read().split())
accepted = [r for r in results if r["status"] in (200, 201)]
lost = [r for r in accepted if r["id"] not in stored]
other = [r for r in results if r["status"] not in (200, 201, 503, -1)]
print(f"  {len(accepted)} accepted ({len(set(r['id'] for r in accepted))} games), "
      f"{len(results) - len(accepted)} told to try again or cut off, "
      f"{len(stored)} stored, {len(lost)} accepted but missing, {len(other)} other answers")
sys.exit(1 if lost or other else 0)
PY
}

echo "== 1. PostgreSQL restarted under load by two servers"
pg_start "$work/pg"
board_start "$work/a.log" --db "$PG_URL" "${open_args[@]}"
a=$BOARD_URL
pids+=("$BOARD_PID")
board_start "$work/b.log" --db "$PG_URL" "${open_args[@]}"
b=$BOARD_URL
pids+=("$BOARD_PID")
python3 "$here/submit_many.py" "$a,$b" 16 0 "$work"/games/*.vrp >"$work/results1" &
client=$!
sleep 0.7
pg_stop fast
sleep 0.5
pg_start "$work/pg"
sleep 0.7
pg_stop immediate
sleep 0.5
pg_start "$work/pg"
wait "$client"
pg_sql "SELECT id FROM games" >"$work/stored1"
accepted_all_stored "$work/results1" "$work/stored1" && check ok "no accepted game lost" || check bad "accepted games lost"
rows=$(pg_sql "SELECT COUNT(*) FROM games")
distinct=$(pg_sql "SELECT COUNT(DISTINCT digest) FROM games")
[ "$rows" = "$distinct" ] && check ok "$rows rows, each game once" || check bad "$rows rows for $distinct games"

echo "== 2. the two servers agree"
python3 "$here/submit_many.py" "$a,$b" 8 20 "$work"/games/*.vrp >"$work/results2"
sleep 1.2
for period in all today month; do
  if cmp -s <(curl -s "$a/api/board?period=$period") <(curl -s "$b/api/board?period=$period"); then
    check ok "period=$period: the same $(curl -s "$a/api/board?period=$period" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))') entries from both"
  else
    check bad "period=$period differs"
  fi
done
[ "$(pg_sql 'SELECT COUNT(*) FROM games')" = 400 ] && check ok "all 400 games stored once after retries" || check bad "not 400 games"

echo "== 3. a server killed while verifying (SQLite, then PostgreSQL)"
for store in sqlite postgres; do
  if [ "$store" = sqlite ]; then db=$work/kill.sqlite; else pg_sql "CREATE DATABASE killed" && db=${PG_URL%/postgres}/killed; fi
  board_start "$work/k.log" --db "$db" "${open_args[@]}"
  pids+=("$BOARD_PID")
  # Long verifications (the level 13 game, sent again and again) among short distinct games.
  mixed=()
  for i in $(seq 100 199); do mixed+=("$ROOT/tests/replays/level_13.vrp" "$work/games/g$i.vrp"); done
  python3 "$here/submit_many.py" "$BOARD_URL" 16 0 "${mixed[@]}" >"$work/results3" &
  client=$!
  sleep 1.5
  { kill -9 "$BOARD_PID" && wait "$BOARD_PID"; } 2>/dev/null || true
  wait "$client" || true
  if [ "$store" = sqlite ]; then
    python3 - "$db" "$work/stored3" <<'PY' && check ok "sqlite: integrity ok, every stored replay whole" || check bad "sqlite: damaged"
import hashlib, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
assert db.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
rows = db.execute("SELECT id, digest, replay FROM games").fetchall()
assert all(hashlib.sha256(r[2].encode()).hexdigest() == r[1] for r in rows)
open(sys.argv[2], "w").write("\n".join(str(r[0]) for r in rows))
PY
  else
    "$PG_BIN/psql" -qAt -h 127.0.0.1 -p "$PG_PORT" -U board killed -c "SELECT id FROM games" >"$work/stored3"
    python3 - "$PG_PORT" <<'PY' && check ok "postgres: every stored replay whole" || check bad "postgres: damaged"
import hashlib, subprocess, sys
out = subprocess.run(["/usr/lib/postgresql/15/bin/psql", "-qAt", "-F", "\t", "-h", "127.0.0.1", "-p", sys.argv[1],
                      "-U", "board", "killed", "-c", "SELECT digest, encode(sha256(convert_to(replay, 'UTF8')), 'hex') FROM games"],
                     capture_output=True, text=True, check=True).stdout
assert all(a == b for a, b in (l.split("\t") for l in out.splitlines()))
PY
  fi
  accepted_all_stored "$work/results3" "$work/stored3" && check ok "$store: every accepted game stored" || check bad "$store: accepted games lost"
done
exit $failed
