#!/usr/bin/env python3
"""linktrawl --render never against sites that answer slowly: pages a second
with plain readings bounded as --jobs bounded them (-j 8 --http-jobs 8), at
the default --http-jobs and at its limit, beside Scrapy 2.8 with its own
concurrency (16, 8 a domain) and with 256, all in the same run.

    bench/linktrawl/plain_jobs_bench.py [LINKTRAWL] [--pages 2000] [--sites 40] [--latency 0.2] [--repeat 3]

The pages are those of /usr/share/doc/git-doc (--docs DIR; ?v=k variants
when it has fewer), served by serve_docs.py on 127.0.0.1, every answer held
--latency seconds, under --sites host names that --resolve (and, for
Scrapy, a resolver table) send to it. Each run is timed from its start to
its end; it prints wall time, pages a second, the CPU seconds of the tool's
process tree, the pages it read (records of linktrawl's --report whose
outcome is read; Scrapy's pages with a link) and the 1-minute load at its
start. Run it holding the bench lock: flock /work/.bench.lock ...
"""
import argparse
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from bench import Server, pick_pages  # noqa: E402

SCRAPY = os.path.join(HERE, "peers", "scrapy_spider.py")
USER_AGENT = "Mozilla/5.0 (X11; Linux x86_64) linktrawl-plain-jobs-bench"


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def configs(a, linktrawl, resolve):
    lt = [linktrawl, "--render", "never", "-q", "--format", "jsonl", "--user-agent", USER_AGENT]
    for r in resolve:
        lt += ["--resolve", r]
    scrapy = ["/usr/bin/python3", SCRAPY, "LIST", "OUT", "--user-agent", USER_AGENT]
    for r in resolve:
        scrapy += ["--resolve", r]
    return [
        ("linktrawl -j 8 --http-jobs 8", lt + ["-j", "8", "--http-jobs", "8"], "lt"),
        ("linktrawl (default)", lt, "lt"),
        (f"linktrawl --http-jobs {a.limit}", lt + ["--http-jobs", str(a.limit)], "lt"),
        ("scrapy (its defaults)", scrapy + ["--scrapy-concurrency"], "scrapy"),
        ("scrapy --concurrency 256", scrapy + ["--concurrency", "256"], "scrapy"),
    ]


def run(label, argv, kind, listing, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    out, report = os.path.join(work, "out.jsonl"), os.path.join(work, "report.jsonl")
    if kind == "lt":
        argv = argv + ["--state-dir", os.path.join(work, "state"), "-o", out, "--report", report, listing]
    else:
        argv = [out if w == "OUT" else listing if w == "LIST" else w for w in argv]
    load = os.getloadavg()[0]
    cpu0, t0 = children_cpu(), time.time()
    with open(os.path.join(work, "err.txt"), "wb") as err:
        code = subprocess.call(argv, stdout=subprocess.DEVNULL, stderr=err, stdin=subprocess.DEVNULL)
    wall, cpu = time.time() - t0, children_cpu() - cpu0
    if kind == "lt":
        with open(report) as f:
            read = sum(json.loads(line)["outcome"] == "read" for line in f)
    else:
        with open(out) as f:
            read = len({json.loads(line)["line"] for line in f})
    return {"label": label, "code": code, "wall": wall, "cpu": cpu, "read": read, "load": load}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("linktrawl", nargs="?", default=os.path.join(HERE, "..", "..", "build", "bin", "linktrawl"))
    ap.add_argument("--pages", type=int, default=2000)
    ap.add_argument("--sites", type=int, default=40)
    ap.add_argument("--latency", type=float, default=0.2)
    ap.add_argument("--limit", type=int, default=512, help="the highest --http-jobs")
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--docs", default="/usr/share/doc/git-doc")
    ap.add_argument("--only", default="", help="labels to run, comma-separated substrings")
    a = ap.parse_args()
    top = tempfile.mkdtemp(prefix="lt-plain-jobs-")
    # A copy: a rebuild while the bench runs changes no run's binary.
    linktrawl = shutil.copy(a.linktrawl, os.path.join(top, "linktrawl"))
    server = Server(a.docs, a.latency)
    try:
        hosts = [f"s{i + 1}.lt-bench.example" for i in range(a.sites)]
        resolve = [f"{h}:{server.port}:127.0.0.1" for h in hosts]
        listing = os.path.join(top, "list.txt")
        with open(listing, "w") as f:
            for i, p in enumerate(pick_pages(a.docs, a.pages)):
                f.write(f"http://{hosts[i % a.sites]}:{server.port}{p}\n")
        chosen = [c for c in configs(a, linktrawl, resolve)
                  if not a.only or any(o in c[0] for o in a.only.split(","))]
        print(f"{a.pages} pages, {a.sites} host names, {a.latency * 1000:.0f} ms a page; "
              f"linktrawl built {time.ctime(os.path.getmtime(a.linktrawl))}; {os.cpu_count()} cores", flush=True)
        results = {}
        for rep in range(a.repeat):
            # The order turns from one repeat to the next.
            for label, argv, kind in chosen[rep % len(chosen):] + chosen[:rep % len(chosen)]:
                r = run(label, argv, kind, listing, os.path.join(top, "run"))
                results.setdefault(label, []).append(r)
                print(f"  {label:32} exit {r['code']}  {r['wall']:6.2f} s  {a.pages / r['wall']:6.1f} pages/s  "
                      f"CPU {r['cpu']:5.2f} s  read {r['read']}  load {r['load']:.2f}", flush=True)
        print("\nmedian of", a.repeat)
        for label, _, _ in chosen:
            walls = sorted(r["wall"] for r in results[label])
            wall = walls[len(walls) // 2]
            print(f"  {label:32} {a.pages / wall:6.1f} pages/s  ({min(walls):.2f}-{max(walls):.2f} s)")
    finally:
        server.close()
        shutil.rmtree(top, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
