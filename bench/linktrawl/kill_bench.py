#!/usr/bin/env python3
"""Kills linktrawl with SIGKILL at random moments, half of them while the
list's last lines are in flight, and runs it again with --resume until the
list is done; then checks that --output and --report hold every line once,
with the links a run without kills gives. Repeats trials until --kills kills
have been made, and prints one row a trial and the seed to replay it.

    bench/linktrawl/kill_bench.py [LINKTRAWL] --kills 200 --seed 1
"""
import argparse
import http.server
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from bench import REPO, end_group


class Pages(http.server.BaseHTTPRequestHandler):
    """Page n links to /n/a, /n/b and an https address, after a latency of
    up to 0.3 s drawn from its number."""

    def do_GET(self):
        n = self.path.strip("/").split(".")[0].lstrip("p")
        time.sleep(random.Random(n).uniform(0, 0.3))
        body = (f"<a href='/{n}/a'>a</a><a href='/{n}/b'>b</a>"
                f"<a href='https://secure.example/{n}'>s</a>").encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass  # a killed run's page

    def log_message(self, *args):
        pass

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except OSError:
            self.close_connection = True


def count_lines(path):
    try:
        with open(path, "rb") as f:
            return f.read().count(b"\n")
    except FileNotFoundError:
        return 0


def trial(linktrawl, base, lines, rng, work, max_kills):
    """One list searched to its end through up to max_kills kills; returns
    the kills made and the faults found."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(work, "list.txt"), "w") as f:
        for n in range(1, lines + 1):
            f.write(f"{base}/p{n}.html\n")
    args = [linktrawl, "-q", "-j", "4", "--checkpoint", "1", "--resume", "--state-dir", "state",
            "--format", "jsonl", "-o", "out.jsonl", "--report", "report.jsonl", "list.txt"]
    kills = 0
    moments = []
    for attempt in range(max_kills + 20):
        proc = subprocess.Popen(args, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                start_new_session=True)
        killed = False
        if kills < max_kills:
            report = os.path.join(work, "report.jsonl")
            if rng.random() < 0.5:
                # The last lines in flight: most of the list is reported.
                target = lines - rng.randint(1, 4)
                deadline = time.time() + 60
                while proc.poll() is None and count_lines(report) < target and time.time() < deadline:
                    time.sleep(0.02)
                time.sleep(rng.uniform(0, 0.3))
                what = f"end{target}"
            else:
                delay = rng.uniform(0, 6)
                try:
                    proc.wait(delay)
                except subprocess.TimeoutExpired:
                    pass
                what = f"{delay:.1f}s"
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGKILL)
                killed = True
                kills += 1
                moments.append(what)
        _, err = proc.communicate()
        end_group(proc.pid)
        if not killed:
            if proc.returncode != 0:
                return kills, moments, [f"run ended with {proc.returncode}: {err.decode(errors='replace')}"]
            break
    faults = []
    records = {}
    with open(os.path.join(work, "out.jsonl")) as f:
        for row in f:
            r = json.loads(row)
            key = (r["line"], r["link"])
            records[key] = records.get(key, 0) + 1
    for n in range(1, lines + 1):
        for link in (f"{base}/{n}/a", f"{base}/{n}/b", f"https://secure.example/{n}"):
            if records.pop((n, link), 0) != 1:
                faults.append(f"line {n}: {link} not once")
    faults += [f"extra {k}" for k in records]
    reported = {}
    with open(os.path.join(work, "report.jsonl")) as f:
        for row in f:
            r = json.loads(row)
            reported[r["line"]] = reported.get(r["line"], 0) + 1
    for n in range(1, lines + 1):
        if reported.get(n) != 1:
            faults.append(f"line {n} reported {reported.get(n, 0)} times")
    return kills, moments, faults


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("linktrawl", nargs="?", default=os.path.join(REPO, "build/bin/linktrawl"))
    p.add_argument("--kills", type=int, default=200)
    p.add_argument("--lines", type=int, default=30)
    p.add_argument("--seed", type=int, default=1)
    o = p.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    rng = random.Random(o.seed)
    work = tempfile.mkdtemp(prefix="lt-kill-")
    total, trials, failed = 0, 0, 0
    started = time.time()
    try:
        while total < o.kills:
            trials += 1
            kills, moments, faults = trial(o.linktrawl, base, o.lines, rng, os.path.join(work, "t"), 4)
            total += kills
            failed += bool(faults)
            print(f"trial {trials}: {kills} kills ({' '.join(moments) or '-'}), "
                  f"{'ok' if not faults else 'FAULTS: ' + '; '.join(faults[:5])}", flush=True)
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{total} kills in {trials} trials of {o.lines} lines, {time.time() - started:.0f} s, "
          f"{failed} trials with faults; replay: kill_bench.py --seed {o.seed}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
