#!/usr/bin/env python3
"""linktrawl against a site that breaks the rules (hostile_site.py).

    bench/linktrawl/hostile_bench.py [LINKTRAWL] [--modes never,auto] [--timeout 15]
                                     [--good 20] [--jobs 8] [--keep]

Runs one list of nine hostile lines (a gzip bomb, an endless body, a drip, a
stall, broken chunks, a redirect loop, a header flood, 200,000 nested
elements, 100,000 attributes) among --good good pages, once in each --render
mode, and checks that every line that cannot be read ends failed with its
reason, that the nested and the attributes pages are read with their links,
that every good page is read exactly, that each run ends within 150 s and
that --render never stays under 400 MB (peak RSS summed over linktrawl and
whatever it starts), and that a page of 150,000 links is read with the
defaults. Then --robots and --sitemap runs against a robots.txt
that drips, one of 40 MiB, a sitemap bomb, a billion laughs and a sitemap
loop: each must end within its bound, read the good pages once, and say
what became of the rest. Prints a row a line and PASS or FAIL a check.
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bench  # noqa: E402
import hostile_site  # noqa: E402

# What each hostile line must end as: a reason (a regular expression), or
# the links it must be read with.
BAD = [
    ("gzip-bomb", r"size bound"),
    ("endless", r"size bound|timed out"),
    ("drip", r"timed out"),
    ("stall", r"timed out"),
    ("chunks", r"ERR_INVALID_CHUNKED_ENCODING"),
    ("loop/0", r"too many redirects"),
    ("headers", r"ERR_RESPONSE_HEADERS_TOO_BIG"),
    ("nested", hostile_site.NESTED_LINKS),
    ("attrs", hostile_site.ATTRS_LINKS),
]
WALL_LIMIT = 150
NEVER_RSS_LIMIT_MB = 400


def run(linktrawl, args, work, limit):
    """Runs linktrawl; its exit, wall time, peak RSS (MB), report records and output."""
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ)
    for var, sub in (("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config")):
        env[var] = os.path.join(work, sub)
    report, out = os.path.join(work, "report.jsonl"), os.path.join(work, "out.jsonl")
    with open(os.path.join(work, "err.txt"), "wb") as err:
        t0 = time.time()
        proc = subprocess.Popen([linktrawl, "--state-dir", os.path.join(work, "state"), "--format", "jsonl",
                                 "-o", out, "--report", report] + args,
                                stdout=subprocess.DEVNULL, stderr=err, stdin=subprocess.DEVNULL, env=env,
                                start_new_session=True)
        sampler = bench.Sampler(proc.pid)
        sampler.start()
        try:
            code = proc.wait(limit)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            code = f"killed after {limit} s"
        wall = time.time() - t0
        sampler.done.set()
        sampler.join()
    bench.end_group(proc.pid)
    records = [json.loads(x) for x in open(report)] if os.path.exists(report) else []
    links = {}
    if os.path.exists(out):
        for x in open(out):
            r = json.loads(x)
            links.setdefault(r["line"], []).append((r["link"], r["text"]))
    return {"code": code, "wall": wall, "rss": sampler.peak_rss / 1024, "records": records, "links": links,
            "err": open(os.path.join(work, "err.txt"), errors="replace").read()}


def check_line(record, got, want):
    """'' when the line ended as it must, else what is wrong."""
    if isinstance(want, str):
        if record.get("outcome") != "failed":
            return f"{record.get('outcome')} with {len(got)} links"
        if not re.search(want, record.get("reason") or ""):
            return f"failed: {record.get('reason')}"
        return ""
    if record.get("outcome") != "read":
        return f"{record.get('outcome')}: {record.get('reason')}"
    if got != want:
        return f"read {got[:3]}... not {want[:3]}..."
    return ""


def mode_run(a, linktrawl, ports, mode, work):
    base = f"http://127.0.0.1:{ports['main']}"
    lines = []  # (url, want)
    for i, (path, want) in enumerate(BAD):
        if not isinstance(want, str):
            want = [(base + p, t) for p, t in want]
        lines.append((f"{base}/bad/{path}", want))
        for n in range(i * a.good // len(BAD), (i + 1) * a.good // len(BAD)):
            lines.append((f"{base}/good/{n}.html",
                          [(base + p, t) for p, t in hostile_site.good_links(n, a.seed, a.good)]))
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "list.txt"), "w") as f:
        f.write("".join(url + "\n" for url, _ in lines))
    r = run(linktrawl, ["--render", mode, "--timeout", str(a.timeout), "--jobs", str(a.jobs),
                        os.path.join(work, "list.txt")], work, WALL_LIMIT + 60)
    by_line = {rec["line"]: rec for rec in r["records"]}
    print(f"\n--render {mode}: exit {r['code']}, {r['wall']:.1f} s, peak RSS {r['rss']:.0f} MB, "
          f"{len(r['records'])} of {len(lines)} lines reported")
    failures = 0
    for n, (url, want) in enumerate(lines, 1):
        rec = by_line.get(n, {})
        wrong = check_line(rec, r["links"].get(n, []), want) if rec else "no record"
        failures += bool(wrong)
        if "/bad/" in url or wrong:
            print(f"  {'ok  ' if not wrong else 'FAIL'} {n:3} {url[len(base):]:<16} {rec.get('outcome')} "
                  f"{rec.get('ms', '-')} ms, {rec.get('tries', '-')} tries: {rec.get('reason') or ''}"
                  f"{'  <- ' + wrong if wrong else ''}")
    verdicts = [("every line ended as it must", failures == 0),
                (f"ended within {WALL_LIMIT} s", isinstance(r["code"], int) and r["wall"] <= WALL_LIMIT)]
    if mode == "never":
        verdicts.append((f"peak RSS under {NEVER_RSS_LIMIT_MB} MB", r["rss"] < NEVER_RSS_LIMIT_MB))
    for what, ok in verdicts:
        print(f"  {'PASS' if ok else 'FAIL'} {what}")
    return all(ok for _, ok in verdicts)


def big_page(a, linktrawl, ports, work):
    """A page of 150,000 links, read with the defaults."""
    base = f"http://127.0.0.1:{ports['main']}"
    r = run(linktrawl, [base + "/big.html"], work, 300)
    got = r["links"].get(1, [])
    ok = r["code"] == 0 and got == [(base + p, t) for p, t in hostile_site.big_links()]
    rec = r["records"][0] if r["records"] else {}
    print(f"\n  {'PASS' if ok else 'FAIL'} a page of 150,000 links with the defaults: exit {r['code']}, {r['wall']:.1f} s, "
          f"peak RSS {r['rss']:.0f} MB, {len(got)} links, via {rec.get('via')} {rec.get('why_http', '')}"
          f"{rec.get('reason') or ''}")
    return ok


def crawl_cases(a, linktrawl, ports, work):
    """robots.txt and sitemaps that break the rules: each run must end in its
    bound and read no page twice; a robots.txt that never arrives whole
    disallows its site (RFC 9309)."""
    main = f"http://127.0.0.1:{ports['main']}"
    drip = f"http://127.0.0.1:{ports['robots_drip']}/good/0.html"
    kept_out = lambda recs: all(r["outcome"] != "read" and "robots.txt" in (r.get("reason") or "")
                                for r in recs if r["address"] == drip)
    anything = lambda recs: True
    # The sitemap runs' own line is a text, which no sitemap names.
    cases = [
        ("robots.txt that drips", ["--robots", drip, f"{main}/good/1.html"], kept_out),
        ("robots.txt of 40 MiB", ["--robots", f"http://127.0.0.1:{ports['robots_huge']}/good/0.html",
                                  f"{main}/good/1.html"], anything),
        ("sitemap bomb", ["--sitemap", f"{main}/sitemap-bomb.xml.gz", f"{main}/robots.txt"], anything),
        ("billion laughs", ["--sitemap", f"{main}/sitemap-laughs.xml", f"{main}/robots.txt"], anything),
        ("sitemap loop", ["--sitemap", f"{main}/sitemap-loop.xml", f"{main}/robots.txt"], anything),
    ]
    print("\n--robots and --sitemap (their rules are another change's; the state of each):")
    ok_all = True
    for i, (name, args, rule) in enumerate(cases):
        r = run(linktrawl, ["--render", "never", "--timeout", str(a.timeout)] + args,
                os.path.join(work, f"crawl{i}"), WALL_LIMIT)
        pages = [rec.get("final") or rec["address"] for rec in r["records"]]
        ok = len(pages) == len(set(pages)) and isinstance(r["code"], int) and r["wall"] <= WALL_LIMIT \
            and rule(r["records"])
        ok_all = ok_all and ok
        said = "; ".join(f"{rec['address'][len('http://127.0.0.1:'):]} {rec['outcome']}"
                         f"{': ' + rec['reason'] if rec.get('reason') else ''}" for rec in r["records"][:4])
        first_err = next((x for x in r["err"].splitlines() if "sitemap" in x or "robots" in x), "")
        print(f"  {'PASS' if ok else 'FAIL'} {name}: exit {r['code']}, {r['wall']:.1f} s, "
              f"{len(r['records'])} lines ({said}){'; ' + first_err[:160] if first_err else ''}")
    return ok_all


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("linktrawl", nargs="?", default="/work/main/build/bin/linktrawl")
    ap.add_argument("--modes", default="never,auto")
    ap.add_argument("--timeout", type=int, default=15)
    ap.add_argument("--good", type=int, default=20)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--no-crawl", action="store_true", help="leave out the robots.txt and sitemap runs")
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    top = tempfile.mkdtemp(prefix="hostile-")
    # A copy: a build folder's binary may be relinked while the bench runs.
    linktrawl = os.path.join(top, "linktrawl")
    shutil.copy2(a.linktrawl, linktrawl)
    site = subprocess.Popen([sys.executable, os.path.join(HERE, "hostile_site.py"), "--good", str(a.good),
                             "--seed", str(a.seed)], stdout=subprocess.PIPE, text=True)
    ok = True
    try:
        ports = json.loads(site.stdout.readline())
        print(f"linktrawl {a.linktrawl}; load {os.getloadavg()[0]:.1f}; site ports {ports}")
        for mode in a.modes.split(","):
            ok = mode_run(a, linktrawl, ports, mode, os.path.join(top, mode)) and ok
        ok = big_page(a, linktrawl, ports, os.path.join(top, "big")) and ok
        if not a.no_crawl:
            crawl_cases(a, linktrawl, ports, top)
    finally:
        site.terminate()
        site.wait()
        if a.keep:
            print(f"kept in {top}")
        else:
            shutil.rmtree(top, ignore_errors=True)
    print("\nPASS" if ok else "\nFAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
