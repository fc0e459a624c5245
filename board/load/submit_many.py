#!/usr/bin/env python3
"""Submits every replay given, each once, from THREADS threads to the servers in turn; retries
an answer 503 or a lost connection up to RETRIES times; prints one JSON line per replay:
{"file", "status", "id", "tries"}.   submit_many.py URL[,URL...] THREADS RETRIES FILE..."""
import concurrent.futures
import http.client
import json
import sys
import time
import urllib.parse

urls = sys.argv[1].split(",")
threads, retries, files = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]


def post(url, replay):
    boundary = "vormixboardfaults"
    body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nfaults\r\n"
            f"--{boundary}\r\nContent-Disposition: form-data; name=\"replay\"; filename=\"g.vrp\"\r\n\r\n"
            ).encode() + replay + f"\r\n--{boundary}--\r\n".encode()
    u = urllib.parse.urlparse(url)
    c = http.client.HTTPConnection(u.hostname, u.port, timeout=60)
    c.request("POST", "/api/games", body, {"Content-Type": f"multipart/form-data; boundary={boundary}"})
    r = c.getresponse()
    return r.status, json.loads(r.read() or b"{}")


def one(i):
    path = files[i]
    replay = open(path, "rb").read()
    status, answer, tries = 0, {}, 0
    while tries <= retries:
        tries += 1
        try:
            status, answer = post(urls[(i + tries) % len(urls)], replay)
        except (OSError, http.client.HTTPException, json.JSONDecodeError) as e:
            status, answer = -1, {"error": str(e)}
        if status not in (-1, 503):
            break
        time.sleep(0.2)
    return {"file": path, "status": status, "id": answer.get("id"), "tries": tries, "error": answer.get("error")}


with concurrent.futures.ThreadPoolExecutor(threads) as pool:
    for result in pool.map(one, range(len(files))):
        print(json.dumps(result), flush=True)
