#!/usr/bin/env python3
"""Fills a board database with COUNT stand-in games (not replays that play: for measuring reads).

    seed_games.py sqlite PATH COUNT | seed_games.py postgres PORT COUNT
The games' dates spread over the 60 days before now, a tenth of them today (UTC)."""
import random
import subprocess
import sqlite3
import sys
import time

kind, where, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
now = int(time.time())
today = now - now % 86400
rng = random.Random(1)


def month(t):
    g = time.gmtime(t)
    return g.tm_year * 12 + g.tm_mon - 1


def rows():
    for i in range(count):
        at = rng.randint(today, now) if i % 10 == 0 else rng.randint(now - 60 * 86400, now)
        yield (f"seed-{i:08d}", f"player{i % 5000}", rng.randint(0, 30000), rng.randint(1, 20), 1,
               rng.randint(1000, 200000), i % 65536, "0123456789abcdef", at, at // 86400, month(at),
               "VORMIX-REPLAY 1\n")


columns = "digest, name, score, level, players, periods, seed, final_hash, submitted_at, day, month, replay"
if kind == "sqlite":
    db = sqlite3.connect(where)
    db.executemany(f"INSERT INTO games ({columns}) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)", rows())
    db.commit()
else:
    text = "".join("\t".join(str(v).replace("\n", "\\n") for v in r) + "\n" for r in rows())
    subprocess.run(["/usr/lib/postgresql/15/bin/psql", "-qAt", "-h", "127.0.0.1", "-p", where, "-U", "board",
                    "postgres", "-c", f"COPY games ({columns}) FROM STDIN"], input=text.encode(), check=True)
    subprocess.run(["/usr/lib/postgresql/15/bin/psql", "-qAt", "-h", "127.0.0.1", "-p", where, "-U", "board",
                    "postgres", "-c", "ANALYZE games"], check=True)
