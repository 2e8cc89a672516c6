#!/usr/bin/env python3
"""A long flaky run of the research telemetry, for figures rather than a pass or a fail.

The puzzle bot plays headless again and again on one data directory (one install), posting its
rounds to a real collector through a proxy on loopback that, per request, at random: passes it on,
hangs up without an answer, answers 503 itself (sometimes with a Retry-After), passes it on and cuts
the collector's answer at a random byte, or passes it on and holds the answer back for a while.
Each run is killed with SIGKILL at a random moment and started again. At the end a last run drains
what is queued through a clean path, and the figures are printed:

    made       records the game committed to its outbox (the outbox's id sequence), beside the
               rounds the bot printed (a kill may fall between a round's commit and its line)
    delivered  rows in the collector (one per idempotency key: a key is the collector's unique column)
    re-sent    posts of a record the collector had stored already, answered "duplicate"
    duplicated rows past one per record made: made - still queued - rejected < delivered
    lost       records made that are neither delivered, nor queued, nor rejected

    tools/soak/telemetry_soak.py --quarvel build/app/quarvel \
        --collector build/tools/collector/quarvel-collector --minutes 30 --work /tmp/soak
"""

import argparse
import os
import random
import signal
import socket
import sqlite3
import subprocess
import sys
import threading
import time


class Counts:
    def __init__(self):
        self.lock = threading.Lock()
        self.by_kind = {}
        self.answers = {}

    def add(self, kind, answer=None):
        with self.lock:
            self.by_kind[kind] = self.by_kind.get(kind, 0) + 1
            if answer is not None:
                self.answers[answer] = self.answers.get(answer, 0) + 1


def read_request(conn):
    """One HTTP request (headers and a Content-Length body), or None at the end of the stream."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(rest) < length:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        rest += chunk
    return head + b"\r\n\r\n" + rest[:length]


def read_answer(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(rest) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        rest += chunk
    return head + b"\r\n\r\n" + rest


def forward(request, backend):
    with socket.create_connection(backend) as up:
        up.sendall(request)
        return read_answer(up)


def serve_client(conn, backend, rng, counts, rng_lock):
    try:
        while True:
            request = read_request(conn)
            if request is None:
                return
            with rng_lock:
                roll = rng.random()
                cut_fraction = rng.random()
                hold = rng.uniform(0.5, 4.0)
                retry_after = rng.choice([None, None, "1", "2"])
            if roll < 0.10:
                counts.add("hung up unanswered")
                return
            if roll < 0.20:
                counts.add("503 from the proxy")
                extra = b"Retry-After: " + retry_after.encode() + b"\r\n" if retry_after else b""
                body = b"flaky proxy\n"
                conn.sendall(b"HTTP/1.1 503 Service Unavailable\r\n" + extra +
                             b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
                continue
            answer = forward(request, backend)
            status = answer[9:12].decode(errors="replace")
            body = answer.partition(b"\r\n\r\n")[2].strip().decode(errors="replace")
            if roll < 0.35:
                counts.add("passed on, answer cut", status + " " + body)
                conn.sendall(answer[: int(len(answer) * cut_fraction)])
                return
            if roll < 0.42:
                counts.add("passed on, answer held back", status + " " + body)
                time.sleep(hold)
                conn.sendall(answer)
                continue
            counts.add("passed on", status + " " + body)
            conn.sendall(answer)
    except OSError:
        pass
    finally:
        conn.close()


def run_proxy(listener, backend, seed, counts, stop):
    rng = random.Random(seed)
    rng_lock = threading.Lock()
    listener.settimeout(0.2)
    while not stop.is_set():
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        threading.Thread(target=serve_client, args=(conn, backend, rng, counts, rng_lock), daemon=True).start()


def start_collector(collector, db, log, extra):
    out = open(log, "w")
    proc = subprocess.Popen([collector, "--db", db, "--port", "0", "--log-requests"] + extra, stdout=out,
                            stderr=subprocess.STDOUT)
    for _ in range(100):
        text = open(log).read()
        if "listening on" in text:
            port = int(text.split("listening on http://127.0.0.1:")[1].split("/")[0])
            return proc, port
        time.sleep(0.1)
    raise SystemExit("the collector did not start:\n" + open(log).read())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quarvel", required=True)
    parser.add_argument("--collector", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--minutes", type=float, default=30.0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--longest-run", type=float, default=12.0, help="a run is killed within this many seconds")
    parser.add_argument("--collector-arg", action="append", default=[],
                        help="passed to the collector (e.g. --collector-arg=--rounds-per-minute-per-player=600)")
    args = parser.parse_args()

    os.makedirs(args.work, exist_ok=True)
    data = os.path.join(args.work, "data")
    db = os.path.join(args.work, "rounds.sqlite")
    for path in (db, db + "-wal", db + "-shm"):
        if os.path.exists(path):
            os.remove(path)
    subprocess.run(["rm", "-rf", data], check=True)
    collector, collector_port = start_collector(args.collector, db, os.path.join(args.work, "collector.log"),
                                                args.collector_arg)

    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    proxy_port = listener.getsockname()[1]
    counts = Counts()
    stop = threading.Event()
    threading.Thread(target=run_proxy, args=(listener, ("127.0.0.1", collector_port), args.seed, counts, stop),
                     daemon=True).start()

    rng = random.Random(args.seed)
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    flaky = "http://127.0.0.1:%d" % proxy_port
    ends = time.time() + args.minutes * 60
    runs = kills = exits = rounds_printed = 0
    while time.time() < ends:
        runs += 1
        game = subprocess.Popen([args.quarvel, "--headless", "--no-render", "--data-dir", data,
                                 "--research-endpoint", flaky, "--bot", "puzzle", "--mode", "solve,timeout",
                                 "--levels", "40", "--seed", str(rng.randrange(1, 1 << 30))],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
        lifetime = rng.uniform(0.2, args.longest_run)
        try:
            out, _ = game.communicate(timeout=lifetime)
            exits += 1
        except subprocess.TimeoutExpired:
            game.send_signal(signal.SIGKILL)
            out, _ = game.communicate()
            kills += 1
        rounds_printed += out.decode(errors="replace").count("\nround ") + out.decode(errors="replace").startswith("round ")

    # A clean path: short starts straight to the collector until the outbox is empty.
    clean = "http://127.0.0.1:%d" % collector_port
    for _ in range(20):
        status = subprocess.run([args.quarvel, "--data-dir", data, "telemetry", "status"], capture_output=True,
                                text=True).stdout
        if "queued: 0" in status:
            break
        subprocess.run([args.quarvel, "--headless", "--no-render", "--data-dir", data, "--research-endpoint", clean,
                        "--scene", "Menu", "--frames", "5"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=env)
    stop.set()
    collector.send_signal(signal.SIGTERM)
    collector.wait()

    outbox = sqlite3.connect(os.path.join(data, "telemetry_outbox.sqlite"))
    made = outbox.execute("SELECT seq FROM sqlite_sequence WHERE name = 'outbox'").fetchone()
    made = made[0] if made else 0
    queued = outbox.execute("SELECT count(*) FROM outbox").fetchone()[0]
    rejected = outbox.execute("SELECT count(*) FROM rejected").fetchone()[0]
    rounds = sqlite3.connect(db)
    delivered = rounds.execute("SELECT count(*) FROM rounds").fetchone()[0]
    keys = rounds.execute("SELECT count(DISTINCT idempotency_key) FROM rounds").fetchone()[0]
    print("runs %d: killed %d, ended by themselves %d; rounds printed by the bot %d" % (runs, kills, exits,
                                                                                        rounds_printed))
    print("requests through the proxy:")
    for kind, n in sorted(counts.by_kind.items()):
        print("  %-28s %d" % (kind, n))
    print("collector answers to what the proxy passed on:")
    for answer, n in sorted(counts.answers.items(), key=lambda item: -item[1])[:8]:
        print("  %-45s %d" % (answer[:45], n))
    resent = sum(n for answer, n in counts.answers.items() if "duplicate" in answer)
    accounted = made - queued - rejected
    print("made %d, delivered %d (%d distinct keys), re-sent %d, duplicated %d, still queued %d, rejected %d, "
          "lost %d" % (made, delivered, keys, resent, max(0, delivered - accounted), queued, rejected,
                       max(0, accounted - delivered)))


if __name__ == "__main__":
    main()
