#!/usr/bin/env python3
"""Where a page's time goes in linktrawl's parallel search, stage by stage,
and where the memory goes: the heavy corpus (site, CDN and third party with
latency) and the docs corpus, each read with --stages into a report, then
per stage the median, the 90th percentile and the mean over the pages read,
with the peak summed RSS and PSS of the run and each kind of process at the
peak.

The stages (--stages in linktrawl --help): blank (the slot's page shows its
blank document), turn (waiting for the site's turn), document (until it
commits, or until it is found parsed when the engine tells no commit), parse,
ready (the readiness rule's wait), read (the reading of its links), leave;
total from the slot taking the line to its outcome.

    bench/linktrawl/stage_bench.py [LINKTRAWL] [--corpus heavy|docs|both] [--jobs 8] [--render always]
"""
import argparse
import json
import os
import statistics
import sys
import tempfile

import bench

STAGES = ("blank", "turn", "document", "parse", "ready", "read", "leave", "total")


def breakdown(report_path):
    """stage -> [ms of each page that had it], over the lines read."""
    times = {s: [] for s in STAGES}
    vias = {}
    with open(report_path, encoding="utf-8") as f:
        for line in f:
            r = json.loads(line)
            if r.get("outcome") != "read":
                continue
            vias[r.get("via")] = vias.get(r.get("via"), 0) + 1
            for stage, ms in (r.get("stages") or {}).items():
                times.setdefault(stage, []).append(ms)
    return times, vias


def print_breakdown(times, vias):
    def pct(xs, p):
        xs = sorted(xs)
        return xs[min(len(xs) - 1, int(p * len(xs)))]

    print(f"     {'stage':9} {'pages':>6} {'median':>7} {'p90':>7} {'mean':>7}  (ms)")
    for stage, xs in times.items():
        if xs:
            print(f"     {stage:9} {len(xs):6} {statistics.median(xs):7.0f} {pct(xs, 0.9):7.0f}"
                  f" {statistics.mean(xs):7.0f}")
    print("     read by: " + ", ".join(f"{k} {v}" for k, v in sorted(vias.items(), key=str)), flush=True)


def run(a, linktrawl, top, corpus, server, listing, npages):
    work = os.path.join(top, corpus)
    os.makedirs(work)
    report = os.path.join(work, "report.jsonl")
    args = ["--jobs", str(a.jobs), "--render", a.render, "--stages", "--report", report, "--format", "text"]
    r = bench.run_once(linktrawl, args + a.extra.split() + [listing], work, server, a.limit, 1)
    bench.print_run(corpus, f"j{a.jobs}", 0, r, npages, f"{r['output'].count(bench.NEWLINE)} links")
    bench.print_run_notes(r)
    print_breakdown(*breakdown(report))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("linktrawl", nargs="?", default=os.path.join(bench.REPO, "build", "bin", "linktrawl"))
    ap.add_argument("--corpus", choices=("heavy", "docs", "both"), default="both")
    ap.add_argument("--docs", default="/usr/share/doc/git-doc", help="folder of .html pages to serve")
    ap.add_argument("--pages", type=int, help="pages of each corpus (heavy 48, docs 400)")
    ap.add_argument("--latency", type=float, default=0.5, help="seconds each response is held")
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--render", default="always", help="linktrawl --render")
    ap.add_argument("--extra", default="", help="more linktrawl options")
    ap.add_argument("--limit", type=int, default=1800, help="seconds before a run is killed")
    a = ap.parse_args()
    linktrawl = os.path.abspath(a.linktrawl)
    with tempfile.TemporaryDirectory(prefix="lt-stages-") as top:
        if a.corpus in ("heavy", "both"):
            n = a.pages or 48
            servers = bench.HeavyServers(a.latency, 120.0)
            try:
                listing = os.path.join(top, "heavy.txt")
                with open(listing, "w") as f:
                    f.writelines(u + "\n" for u in servers.page_urls(n))
                print(f"heavy: {n} pages, latency {a.latency} s, {a.jobs} at once, --render {a.render}")
                run(a, linktrawl, top, "heavy", servers, listing, n)
            finally:
                servers.close()
        if a.corpus in ("docs", "both"):
            n = a.pages or 400
            server = bench.Server(a.docs, a.latency)
            try:
                listing = os.path.join(top, "docs.txt")
                with open(listing, "w") as f:
                    f.writelines(server.url(p) + "\n" for p in bench.pick_pages(a.docs, n))
                print(f"docs: {n} pages, latency {a.latency} s, {a.jobs} at once, --render {a.render}")
                run(a, linktrawl, top, "docs", server, listing, n)
            finally:
                server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
