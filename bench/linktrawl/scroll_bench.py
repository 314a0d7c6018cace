#!/usr/bin/env python3
"""linktrawl --scroll on pages served on 127.0.0.1.

Heavy: forum thread-list pages of the heavy corpus's site model (a site, a
CDN and a third party, each answer held --latency seconds) whose list grows
by 20 threads each time its end comes into view, five times (/api/more,
behind the same latency). Runs --jobs J with and without --scroll; reports
pages per second, the links against the oracle (the settled page's links,
then each batch's), and the time a round costs: with --jobs 1 on a few
pages, the time --scroll adds divided by the rounds they took (six a page:
five that bring a batch, one that finds no more).

Docs: documentation pages (pages that do not grow), --jobs J with and
without --scroll: the time --scroll adds, and whether the output stayed
the same.

    bench/linktrawl/scroll_bench.py [LINKTRAWL] [--pages 40] [--jobs 8] [--latency 0.5] [--repeat 1]
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile

import heavy_site
from bench import NEWLINE, REPO, HeavyServers, Server, exactness, pick_pages, run_once, verdict

ROUNDS_A_PAGE = heavy_site.SCROLL_BATCHES + 1


def scroll_oracle(urls, rules):
    out = []
    for i, url in enumerate(urls):
        out.extend((i, link) for link in heavy_site.scroll_page_oracle(heavy_site.page_number(url), url, rules))
    return out


def heavy_runs(a, linktrawl, top):
    servers = HeavyServers(a.latency, a.hang)
    walls = {}
    try:
        urls = [servers.url(heavy_site.scroll_path(n)) for n in range(1, a.pages + 1)]
        few = urls[:a.round_pages]
        lists = {}
        for name, chosen in (("all", urls), ("few", few)):
            lists[name] = os.path.join(top, f"list-{name}.txt")
            with open(lists[name], "w") as f:
                f.writelines(u + "\n" for u in chosen)
        print(f"heavy scroll corpus: {a.pages} pages, site :{servers.port}, CDN :{servers.cdn_port}, third party"
              f" :{servers.third_port}, latency {a.latency} s; {heavy_site.SCROLL_BATCHES} batches of"
              f" {heavy_site.SCROLL_BATCH} threads a page", flush=True)
        runs = [("all", f"jobs{a.jobs}", ["--jobs", str(a.jobs)]),
                ("all", f"jobs{a.jobs}+scroll", ["--jobs", str(a.jobs), "--scroll"]),
                ("few", "jobs1", ["--jobs", "1"]),
                ("few", "jobs1+scroll", ["--jobs", "1", "--scroll"])]
        for rep in range(a.repeat):
            for which, label, options in runs:
                chosen = urls if which == "all" else few
                work = os.path.join(top, f"heavy-{label}-{rep + 1}")
                os.makedirs(work)
                r = run_once(linktrawl, options + [lists[which]], work, servers, a.limit, 1)
                rules = heavy_site.Rules(options)
                expected = (scroll_oracle(chosen, rules) if "--scroll" in options
                            else heavy_site.oracle(chosen, rules))
                x = exactness(r["output"], expected, chosen)
                walls.setdefault(label, []).append(r["wall"])
                more = r["stats"]["kinds"]["data"]
                print(f"heavy {label:14} #{rep + 1}: {r['wall']:6.1f} s  {len(chosen) / r['wall']:5.2f} pages/s"
                      f"  {r['output'].count(NEWLINE):5} links ({verdict(x)} of {len(expected)})"
                      f"  data requests {more}  RSS {r['rss'] / 1024:5.0f} MiB  PSS {r['pss'] / 1024:5.0f} MiB"
                      f"  exit {r['code']}", flush=True)
                if r["stderr"]:
                    print("     stderr: " + r["stderr"][:1000])
                for note in x["notes"]:
                    print("     " + note)
    finally:
        servers.close()
    med = {k: statistics.median(v) for k, v in walls.items()}
    added = med["jobs1+scroll"] - med["jobs1"]
    print(f"heavy: a round costs {added / (a.round_pages * ROUNDS_A_PAGE):.2f} s"
          f" (--jobs 1: {added:.1f} s more for {a.round_pages} pages of {ROUNDS_A_PAGE} rounds);"
          f" --jobs {a.jobs}: {a.pages / med[f'jobs{a.jobs}']:.2f} pages/s without --scroll,"
          f" {a.pages / med[f'jobs{a.jobs}+scroll']:.2f} with it", flush=True)


def docs_runs(a, linktrawl, top):
    pages = pick_pages(a.docs, a.docs_pages)
    if not pages:
        print(f"docs: no .html pages in {a.docs}")
        return
    server = Server(a.docs, a.latency)
    walls = {}
    try:
        listing = os.path.join(top, "list-docs.txt")
        with open(listing, "w") as f:
            f.writelines(server.url(p) + "\n" for p in pages)
        print(f"docs: {len(pages)} pages of {a.docs}, latency {a.latency} s", flush=True)
        reference = None
        for rep in range(a.repeat):
            for label, options in ((f"jobs{a.jobs}", ["--jobs", str(a.jobs)]),
                                   (f"jobs{a.jobs}+scroll", ["--jobs", str(a.jobs), "--scroll"])):
                work = os.path.join(top, f"docs-{label}-{rep + 1}")
                os.makedirs(work)
                r = run_once(linktrawl, options + [listing], work, server, a.limit, 1)
                reference = reference if reference is not None else r["output"]
                same = "same" if r["output"] == reference else "DIFFERENT"
                walls.setdefault(label, []).append(r["wall"])
                print(f"docs  {label:14} #{rep + 1}: {r['wall']:6.1f} s  {len(pages) / r['wall']:5.2f} pages/s"
                      f"  {r['output'].count(NEWLINE):5} links, {same} output  exit {r['code']}", flush=True)
    finally:
        server.close()
    med = {k: statistics.median(v) for k, v in walls.items()}
    added = med[f"jobs{a.jobs}+scroll"] - med[f"jobs{a.jobs}"]
    print(f"docs: --scroll adds {added:.1f} s to {len(pages)} pages ({added / len(pages) * a.jobs:.2f} s a page"
          f" in each of {a.jobs} slots)", flush=True)


def main():
    ap = argparse.ArgumentParser(description="linktrawl --scroll benchmark on local pages")
    ap.add_argument("linktrawl", nargs="?", default=os.path.join(REPO, "build", "bin", "linktrawl"))
    ap.add_argument("--pages", type=int, default=40, help="heavy scroll pages (40)")
    ap.add_argument("--round-pages", type=int, default=4, help="pages of the --jobs 1 runs that time a round (4)")
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--latency", type=float, default=0.5)
    ap.add_argument("--hang", type=float, default=120.0)
    ap.add_argument("--docs", default="/usr/share/doc/git-doc")
    ap.add_argument("--docs-pages", type=int, default=120)
    ap.add_argument("--corpus", choices=("heavy", "docs", "both"), default="both")
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--limit", type=int, default=900, help="seconds a run may take")
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    top = tempfile.mkdtemp(prefix="lt-scroll-bench-")
    try:
        if a.corpus in ("heavy", "both"):
            heavy_runs(a, a.linktrawl, top)
        if a.corpus in ("docs", "both"):
            docs_runs(a, a.linktrawl, top)
    finally:
        if a.keep:
            print(f"run folders: {top}")
        else:
            shutil.rmtree(top, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
