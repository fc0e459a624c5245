# Shared by the board's load and fault scripts: a PostgreSQL of their own, board servers, and
# distinct recorded games. Everything listens on 127.0.0.1 only. Sourced, not run.
PG_BIN=/usr/lib/postgresql/15/bin
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/release-tests}
BOARD=$BUILD/board/vormix-board
VORMIX=$BUILD/vormix

# As root the database server runs as nobody, in a folder nobody owns.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; else "$@"; fi
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# pg_start DIR: initdb (once) and start on a free port; sets PG_PORT and PG_URL.
pg_start() {
  PG_DIR=$1
  if [ ! -d "$PG_DIR/data" ]; then
    mkdir -p "$PG_DIR"
    [ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$PG_DIR"
    as_owner "$PG_BIN/initdb" -D "$PG_DIR/data" -U board -A trust -E UTF8 --locale=C >"$PG_DIR/initdb.log" 2>&1
    PG_PORT=$(free_port)
  fi
  as_owner "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -s \
    -o "-p $PG_PORT -k $PG_DIR -c listen_addresses=127.0.0.1 -c max_connections=300" start
  PG_URL="postgresql://board@127.0.0.1:$PG_PORT/postgres"
}
pg_stop() { as_owner "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -w -s -m "${1:-fast}" stop; }
pg_sql() { "$PG_BIN/psql" -qAt -h 127.0.0.1 -p "$PG_PORT" -U board postgres -c "$1"; }

# board_start LOG ARGS...: starts a server on a free port; sets BOARD_PID and BOARD_URL.
board_start() {
  local log=$1
  shift
  local port
  port=$(free_port)
  local root=()
  [ "$(id -u)" -eq 0 ] && root=(--allow-root)
  "$BOARD" --listen "127.0.0.1:$port" --quiet "${root[@]}" "$@" 2>"$log" &
  BOARD_PID=$!
  BOARD_URL="http://127.0.0.1:$port"
  for _ in $(seq 100); do
    curl -sf "$BOARD_URL/api/board?period=today" >/dev/null && return 0
    sleep 0.1
  done
  echo "board did not start: $(cat "$log")" >&2
  return 1
}

# make_games DIR N: N distinct short one-player games begun from the title, one a seed.
make_games() {
  mkdir -p "$1"
  for seed in $(seq 1 "$2"); do
    [ -f "$1/g$seed.vrp" ] && continue
    "$VORMIX" --headless --seed "$seed" --keys "101:1,300:left,700:up,1100:right,1500:down" --frames 3000 \
      --record "$1/g$seed.vrp" >/dev/null
  done
}

# submit URL FILE NAME: prints the HTTP status, then the body.
submit() { curl -s -w '\n%{http_code}\n' -F "replay=@$2" -F "name=$3" "$1/api/games"; }

rss_kib() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
hwm_kib() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }
