#!/usr/bin/env python3
"""Where a page's time goes in linktrawl's parallel search, stage by stage,
and where the memory goes: the heavy corpus (site, CDN and third party with
latency), the shape corpus (address shapes whose pages add links by script,
a timer 300 ms after the load among them) and the docs corpus, each read with --stages into a report, then
per stage the median, the 90th percentile and the mean over the pages read,
with the peak summed RSS and PSS of the run and each kind of process at the
peak.

The stages (--stages in linktrawl --help): blank (the slot's page shows its
blank document), turn (waiting for the site's turn), document (until it
commits, or until it is found parsed when the engine tells no commit), parse,
ready (the readiness rule's wait), read (the reading of its links), leave;
total from the slot taking the line to its outcome.

The heavy and shape corpora's outputs are checked against their oracles. --twice runs each
corpus a second time on the same state folder and servers, as a later run
of the same sites, and says for each run how the first --jobs pages (the
first round) stand against its median page.

    bench/linktrawl/stage_bench.py [LINKTRAWL] [--corpus heavy|shape|docs|both|all] [--jobs 8] [--render always] [--twice]
"""
import argparse
import json
import os
import statistics
import sys
import tempfile

import bench
import heavy_site
import peer_corpora

STAGES = ("blank", "turn", "document", "parse", "ready", "read", "leave", "total")


def breakdown(report_path):
    """stage -> [ms of each page that had it], over the lines read; the
    total of each line read, by line number."""
    times = {s: [] for s in STAGES}
    vias, totals = {}, {}
    with open(report_path, encoding="utf-8") as f:
        for line in f:
            r = json.loads(line)
            if r.get("outcome") != "read":
                continue
            vias[r.get("via")] = vias.get(r.get("via"), 0) + 1
            for stage, ms in (r.get("stages") or {}).items():
                times.setdefault(stage, []).append(ms)
            totals[r["line"]] = dict(r.get("stages") or {"total": r.get("ms")})
    return times, vias, totals


def print_first_round(lines, jobs):
    """The first round's pages against the median page, in all and by stage."""
    if len(lines) <= jobs:
        return
    first = [lines[n] for n in sorted(lines)[:jobs]]

    def med(stage, of):
        return statistics.median(x.get(stage, 0) for x in of)
    median, firsts = med("total", lines.values()), [x["total"] for x in first]
    by_stage = ", ".join(f"{st} {med(st, first):.0f} ({med(st, lines.values()):.0f})" for st in ("document", "ready")
                         if st in first[0])
    print(f"     first {jobs} pages: median {statistics.median(firsts):.0f} ms, longest {max(firsts):.0f} ms;"
          f" median page {median:.0f} ms: first round {100 * (statistics.median(firsts) / median - 1):+.0f} %"
          f" (longest {100 * (max(firsts) / median - 1):+.0f} %); its {by_stage} (all pages')")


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


class ShapeServer:
    """serve_shape.py as bench.run_once asks a server: its control paths."""

    def __init__(self, pages, latency):
        self.corpus = peer_corpora.ShapeCorpus(1, pages, latency)
        self.corpus.open()

    def control(self, what):
        return peer_corpora._get_json(f"{self.corpus.base}/__{what}")

    def oracle(self):
        expected = self.corpus.expected(heavy_site.Rules())
        return [(line - 1, link) for line in sorted(expected) for link in expected[line]]

    def close(self):
        self.corpus.close()


def run(a, linktrawl, top, corpus, server, listing, npages, urls=None, oracle=None):
    # Both runs on one state folder: the second starts with what the first learnt.
    work = os.path.join(top, corpus)
    os.makedirs(work)
    for rep in range(2 if a.twice else 1):
        report = os.path.join(work, f"report-{rep + 1}.jsonl")
        args = ["--jobs", str(a.jobs), "--render", a.render, "--stages", "--report", report, "--format", "text"]
        r = bench.run_once(linktrawl, args + a.extra.split() + [listing], work, server, a.limit, 1)
        links = f"{r['output'].count(bench.NEWLINE)} links"
        if oracle:
            links = bench.verdict(bench.exactness(r["output"], oracle, urls)) + f" ({links})"
        bench.print_run(corpus, f"j{a.jobs}", rep, r, npages, links)
        bench.print_run_notes(r)
        times, vias, totals = breakdown(report)
        print_breakdown(times, vias)
        print_first_round(totals, a.jobs)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("linktrawl", nargs="?", default=os.path.join(bench.REPO, "build", "bin", "linktrawl"))
    ap.add_argument("--corpus", choices=("heavy", "shape", "docs", "both", "all"), default="both",
                    help="both: heavy and docs")
    ap.add_argument("--docs", default="/usr/share/doc/git-doc", help="folder of .html pages to serve")
    ap.add_argument("--pages", type=int, help="pages of each corpus (heavy 48, shape 300, docs 400)")
    ap.add_argument("--latency", type=float, default=0.5, help="seconds each response is held")
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--render", default="always", help="linktrawl --render")
    ap.add_argument("--extra", default="", help="more linktrawl options")
    ap.add_argument("--limit", type=int, default=1800, help="seconds before a run is killed")
    ap.add_argument("--twice", action="store_true", help="a second run on the same state folder")
    a = ap.parse_args()
    linktrawl = os.path.abspath(a.linktrawl)
    with tempfile.TemporaryDirectory(prefix="lt-stages-") as top:
        if a.corpus in ("heavy", "both", "all"):
            n = a.pages or 48
            servers = bench.HeavyServers(a.latency, 120.0)
            try:
                listing = os.path.join(top, "heavy.txt")
                urls = servers.page_urls(n)
                with open(listing, "w") as f:
                    f.writelines(u + "\n" for u in urls)
                print(f"heavy: {n} pages, latency {a.latency} s, {a.jobs} at once, --render {a.render}")
                run(a, linktrawl, top, "heavy", servers, listing, n, urls, heavy_site.oracle(urls, heavy_site.Rules()))
            finally:
                servers.close()
        if a.corpus in ("shape", "all"):
            n = a.pages or 300
            server = ShapeServer(n, a.latency)
            try:
                listing = os.path.join(top, "shape.txt")
                with open(listing, "w") as f:
                    f.writelines(u + "\n" for u in server.corpus.urls)
                print(f"shape: {n} pages, latency {a.latency} s, {a.jobs} at once, --render {a.render}")
                run(a, linktrawl, top, "shape", server, listing, n, server.corpus.urls, server.oracle())
            finally:
                server.close()
        if a.corpus in ("docs", "both", "all"):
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
