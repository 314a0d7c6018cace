#!/usr/bin/env python3
"""linktrawl --jobs on a seeded mix of pages that behave as real sites do
(sim_site.py, served by serve_sim.py): ordinary pages, script-drawn and
fetched links, long polls, event streams, WebSockets, scripts that hang or
allocate without end, self-refreshing pages, redirects, HTTP errors and
answers without a document. Every line's outcome is checked against what
the seed says it must be:

  - every line read or named exactly once, in list order, no line's links
    written twice;
  - every page that can be read has exactly the oracle's links, in order,
    found on the right address (after redirects);
  - no innocent page named on stderr; every faulty one named;
  - the run ends by itself (it is stopped at --limit: SIGTERM, then the
    whole process group is killed), with its wall time, exit status and
    the peak RSS and PSS of linktrawl and all its engine processes.

    sim_bench.py LINKTRAWL [--pages 1000] [--seeds 1,2,3 | --seed-count K]
        [--jobs 8,16] [--busy] [--timeout S] [--limit S] [--extra "..."] [--small]

Exits 1 when any check failed. A run is replayed by its seed, its pages,
its weights and its options, all printed.
"""
import argparse
import collections
import json
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from bench import Sampler, end_group, mib
import heavy_site
import sim_site

HERE = os.path.dirname(os.path.abspath(__file__))
REPORT = re.compile(r"^linktrawl: line (\d+) \(")  # what follows may change wording


class Servers:
    def __init__(self, seed, pages, weights, log=None):
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "serve_sim.py"), "--seed", str(seed), "--pages", str(pages),
             "--weights", weights] + (["--log", log] if log else []), stdout=subprocess.PIPE, text=True)
        ports = json.loads(self.proc.stdout.readline())
        self.hosts = {name: f"http://127.0.0.1:{port}" for name, port in ports.items()}

    def stats(self):
        import urllib.request
        with urllib.request.urlopen(self.hosts["s0"] + "/__stats", timeout=10) as r:
            return json.loads(r.read())

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def _reader(stream, into):
    """Lines of a pipe with the time each came."""
    for raw in stream:
        into.append((time.time(), raw))


def burners():
    """Two processes that keep both cores busy with other work."""
    cmd = ["sha256sum", "/dev/zero"] if shutil.which("sha256sum") else [sys.executable, "-c", "while 1: pass"]
    return [subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for _ in range(2)]


def run_linktrawl(linktrawl, args, work, limit, grace, rss_cap_kib, busy):
    env = dict(os.environ)
    for var, sub in (("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config")):
        env[var] = os.path.join(work, sub)
    out, err = [], []
    burning = burners() if busy else []
    stopped = None  # why the driver ended the run
    try:
        t0 = time.time()
        proc = subprocess.Popen([linktrawl] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL, env=env, start_new_session=True)
        readers = [threading.Thread(target=_reader, args=(s, into), daemon=True)
                   for s, into in ((proc.stdout, out), (proc.stderr, err))]
        for r in readers:
            r.start()
        sampler = Sampler(proc.pid, period=0.2)
        sampler.start()
        termed = None
        try:
            while proc.poll() is None:
                time.sleep(0.2)
                now = time.time()
                if sampler.peak_rss > rss_cap_kib and stopped is None:
                    # The machine is shared: a run past the cap goes at once.
                    stopped = f"killed at {mib(sampler.peak_rss):.0f} MiB, over the cap"
                    os.killpg(proc.pid, signal.SIGKILL)
                elif termed is None and now - t0 > limit:
                    # SIGTERM lets it write the pages in hand; the group goes if that hangs too.
                    stopped = f"stopped at the limit of {limit:.0f} s"
                    termed = now
                    proc.terminate()
                elif termed is not None and now - termed > grace:
                    stopped = f"killed {grace:.0f} s after SIGTERM at the limit of {limit:.0f} s"
                    os.killpg(proc.pid, signal.SIGKILL)
                    termed = float("inf")
        except BaseException:
            os.killpg(proc.pid, signal.SIGKILL)
            raise
        code = proc.wait()
        wall = time.time() - t0
        sampler.done.set()
        sampler.join()
    finally:
        for b in burning:
            b.kill()
            b.wait()
    # What the run left in its group: ended here, and told.
    leftovers = end_group(proc.pid)
    for r in readers:
        r.join(10)
    return {"code": code, "wall": wall, "stopped": stopped, "out": [(t - t0, x) for t, x in out],
            "err": [(t - t0, x.decode(errors="replace").rstrip("\n")) for t, x in err],
            "rss": sampler.peak_rss, "pss": sampler.peak_pss, "procs": sampler.peak_procs, "renderers": sampler.peak_renderers,
            "leftovers": leftovers}


# ---- the checks --------------------------------------------------------------

def check(r, expected, jobs, bound):
    """expected: [expectation] by list line (1-based: index + 1)."""
    total = len(expected)
    links = collections.defaultdict(list)  # line -> [(link, page)]
    reports = collections.defaultdict(list)
    strays, order, last, runs = [], 0, 0, collections.Counter()
    for _, raw in r["out"]:
        try:
            rec = json.loads(raw)
            line, link, page = rec["line"], rec["link"], rec["page"]
        except (ValueError, KeyError, TypeError):
            strays.append("stdout: " + raw.decode(errors="replace").rstrip()[:160])
            continue
        if not isinstance(line, int) or not 1 <= line <= total:
            strays.append(f"stdout: line {line} is not in the list")
            continue
        if line < last:
            order += 1
        if line != last:
            runs[line] += 1  # a line's links come in one run
        last = line
        links[line].append((link, page))
    for _, text in r["err"]:
        m = REPORT.match(text)
        if m and 1 <= int(m.group(1)) <= total:
            rest = text[m.end():]
            reports[int(m.group(1))].append(rest.split("): ", 1)[-1])
        elif text.strip():
            strays.append("stderr: " + text[:160])

    f = {k: [] for k in ("wrong", "lost", "innocent", "quiet_named", "quiet_links", "unnamed",
                         "named_twice", "links_twice", "unreached")}
    # Lines come out in list order: a stopped run got as far as its last line with an outcome.
    reached = max(list(links) + list(reports) + [0]) if r["stopped"] else total
    ok, by_kind, faulty_links = 0, collections.defaultdict(lambda: [0, 0]), 0
    for line, e in enumerate(expected, 1):
        got = [link for link, _ in links[line]]
        pages = {page for _, page in links[line]}
        named = reports[line]
        good = True
        if line > reached:
            f["unreached"].append((line, e["kind"], "the run was stopped before it"))
            by_kind[e["kind"]][1] += 1
            continue
        if len(named) > 1:
            f["named_twice"].append((line, e["kind"], f"{len(named)} times"))
            good = False
        folded = [link.lower() for link in got]
        if len(set(folded)) != len(folded) or runs[line] > 1:
            f["links_twice"].append((line, e["kind"], f"{len(got) - len(set(folded))} repeats,"
                                     f" {runs[line]} runs"))
            good = False
        if e["expect"] in (sim_site.READ, sim_site.READ_NAMED):
            if not got and not named:
                f["lost"].append((line, e["kind"], "neither links nor a report"))
                good = False
            elif got != e["links"] or (got and pages != {e["final"]}):
                f["wrong"].append((line, e["kind"], diff(got, e["links"], pages, e["final"])))
                good = False
            if e["expect"] == sim_site.READ and named:
                f["innocent"].append((line, e["kind"], named[0]))
                good = False
            if e["expect"] == sim_site.READ_NAMED and not named:
                f["unnamed"].append((line, e["kind"], "not named"))
                good = False
        elif e["expect"] == sim_site.FAULTY:
            faulty_links += bool(got)
            if not named:
                f["unnamed"].append((line, e["kind"], f"not named ({len(got)} links written)"))
                good = False
        else:
            if named:
                f["quiet_named"].append((line, e["kind"], named[0]))  # allowed, counted
            if got:
                f["quiet_links"].append((line, e["kind"], f"{len(got)} links, e.g. {got[0]},"
                                         f" found on {' '.join(sorted(pages))[:120]}"))
                good = False
        ok += good
        by_kind[e["kind"]][0] += good
        by_kind[e["kind"]][1] += 1

    named_lines = sum(len(v) for v in reports.values())
    want_code = 3 if named_lines else 0
    exit_ok = r["stopped"] is None and r["code"] == want_code
    bound_s = bound * math.ceil(total / jobs) if bound else None
    failed = (ok < total or order or strays or not exit_ok or r["leftovers"]
              or (bound_s is not None and r["wall"] > bound_s))
    return {"ok": ok, "total": total, "reached": reached, "f": f, "order": order, "strays": strays,
            "want_code": want_code,
            "exit_ok": exit_ok, "by_kind": by_kind, "faulty_links": faulty_links, "bound": bound_s,
            "failed": bool(failed), "last_out": max((t for t, _ in r["out"]), default=None),
            "reports": named_lines}


def diff(got, want, pages, final):
    notes = []
    if got and pages != {final}:
        notes.append(f"page {' '.join(sorted(pages))[:120]} instead of {final}")
    missing = list((collections.Counter(want) - collections.Counter(got)).elements())
    extra = list((collections.Counter(got) - collections.Counter(want)).elements())
    if missing:
        notes.append(f"{len(missing)} missing, e.g. {missing[0]}")
    if extra:
        notes.append(f"{len(extra)} extra (or repeated), e.g. {extra[0]}")
    if not missing and not extra and got != want:
        first = next(i for i, (a, b) in enumerate(zip(got, want)) if a != b)
        notes.append(f"order differs from link {first + 1}: {got[first]} where {want[first]} belongs")
    return f"{len(got)} of {len(want)} links: " + "; ".join(notes)


# ---- printing ----------------------------------------------------------------

TITLES = {
    "wrong": "pages with wrong links (or found on the wrong address)",
    "lost": "lines neither read nor named",
    "innocent": "innocent pages named",
    "unnamed": "faulty (or 404) pages not named",
    "named_twice": "lines named more than once",
    "links_twice": "lines whose links were written twice",
    "quiet_links": "204/download/PDF lines with links",
    "quiet_named": "204/download/PDF lines named (allowed)",
    "unreached": "lines the run did not reach before it was stopped",
}


def print_run(label, r, c, expected, stats, show):
    print(f"{label}: {r['wall']:.1f} s, {c['reached'] / r['wall']:.2f} pages/s, peak RSS {mib(r['rss']):.0f} MiB,"
          f" PSS {mib(r['pss']):.0f} MiB"
          f" ({r['procs']} processes, {r['renderers']} renderers), exit {exit_text(r['code'])}"
          f" (expected {c['want_code']}), {c['reports']} lines on stderr named"
          + (f"; {r['stopped']}" if r["stopped"] else "; ended by itself"))
    last = f"{c['last_out']:.1f} s" if c["last_out"] is not None else "never"
    print(f"  lines ok {c['ok']}/{c['total']}, reached {c['reached']}; last link written at {last}; "
          f"faulty pages whose links were written too: {c['faulty_links']}")
    for key, title in TITLES.items():
        items = c["f"][key]
        if items:
            print(f"  {title}: {len(items)}")
            for line, kind, note in items[:show]:
                e = expected[line - 1]
                page = "" if e["n"] == line else f", page {e['n']} of the mix"
                print(f"    line {line} ({kind}{page}, {e['url']}): {note}")
            if len(items) > show:
                print(f"    ... and {len(items) - show} more")
    if c["order"]:
        print(f"  lines out of list order in the output: {c['order']} times")
    if c["strays"]:
        print(f"  other output: {len(c['strays'])} lines, e.g.")
        for s in c["strays"][:show]:
            print(f"    {s}")
    if not c["exit_ok"] and r["stopped"] is None:
        print(f"  exit status {r['code']}, not {c['want_code']}")
    if r["leftovers"]:
        print(f"  {len(r['leftovers'])} processes of the run outlived it by 5 s (killed)")
    if c["bound"] is not None:
        print(f"  wall {r['wall']:.1f} s against the bound {c['bound']:.1f} s:"
              f" {'within' if r['wall'] <= c['bound'] else 'OVER'}")
    order = list(sim_site.KINDS)
    cells = [f"{k} {v[0]}/{v[1]}" for k, v in sorted(c["by_kind"].items(), key=lambda kv: order.index(kv[0]))]
    print("  ok by kind: " + "\n              ".join(", ".join(cells[i:i + 6]) for i in range(0, len(cells), 6)))
    if stats:
        print("  requests: " + ", ".join(f"{k} {v}" for k, v in sorted(stats["kinds"].items()))
              + f"; held open at the end: {stats['open'] or 'none'}")


def exit_text(code):
    return f"sig{-code}" if code < 0 else str(code)


def summary(rows):
    print("Summary")
    head = ["seed", "jobs", "busy", "pages", "wall s", "pages/s", "RSS MiB", "PSS MiB", "exit", "lines ok", "wrong",
            "lost", "innocent", "unnamed", "quiet named", "unreached", "hung"]
    table = [head] + [[str(x) for x in row] for row in rows]
    widths = [max(len(r[i]) for r in table) for i in range(len(head))]
    for row in table:
        print("  ".join(cell.rjust(w) for cell, w in zip(row, widths)))
    print("wrong: pages whose links differ from the oracle's; lost: lines neither read nor named;"
          " innocent: pages named that must not be;\nunnamed: faulty or 404 pages not named;"
          " quiet named: 204/download/PDF lines named (allowed);\nunreached: lines after the last outcome of a"
          " stopped run; hung: the driver ended the run (rss: at the cap); pages/s: lines reached a second.")


# ---- main ------------------------------------------------------------------

def parse_list(text, what):
    try:
        return [int(x) for x in text.split(",") if x]
    except ValueError:
        sys.exit(f"{what}: numbers separated by commas, not {text!r}")


def main():
    ap = argparse.ArgumentParser(description="linktrawl --jobs against a seeded mix of site behaviours")
    ap.add_argument("linktrawl")
    ap.add_argument("--pages", type=int, default=1000)
    ap.add_argument("--small", action="store_true", help="a 60-page mix, for a quick check")
    ap.add_argument("--seeds", default="1", help="seeds, separated by commas")
    ap.add_argument("--seed-count", type=int, help="seeds 1 to K instead of --seeds")
    ap.add_argument("--jobs", default="8", help="--jobs values, separated by commas")
    ap.add_argument("--busy", action="store_true", help="two CPU burners beside each run")
    ap.add_argument("--timeout", type=float, help="linktrawl --timeout (its default when not given)")
    ap.add_argument("--limit", type=float, help="seconds before a run is stopped (default 300 + 1.5 a page)")
    ap.add_argument("--grace", type=float, default=15, help="seconds between SIGTERM at the limit and the kill")
    ap.add_argument("--rss-cap", type=float, default=12288, help="MiB of summed RSS at which a run is killed")
    ap.add_argument("--extra", default="", help="more linktrawl options, e.g. '--https --settle 100'")
    ap.add_argument("--weights", default="", help="kind=w,... in place of the default weights (0 leaves a kind out)")
    ap.add_argument("--lines", help="only these lines of the mix, in this order (e.g. 3,17,40)")
    ap.add_argument("--spot", type=int, help="only the first K lines of every kind")
    ap.add_argument("--bound-per-line", type=float,
                    help="seconds a line may take: the run's wall time must stay within it times lines/jobs")
    ap.add_argument("--show", type=int, default=5, help="examples printed of each kind of failure")
    ap.add_argument("--server-log", help="file for a line a request (appended)")
    ap.add_argument("--keep", action="store_true", help="keep the run folders")
    argv, i = sys.argv[1:], 0
    while i < len(argv) - 1:
        if argv[i] == "--extra":  # its value "--https ..." would read as an option of its own
            argv[i:i + 2] = ["--extra=" + argv[i + 1]]
        i += 1
    a = ap.parse_args(argv)

    linktrawl = os.path.abspath(a.linktrawl)
    if not os.access(linktrawl, os.X_OK):
        sys.exit(f"no linktrawl at {linktrawl}")
    pages = 60 if a.small else a.pages
    seeds = list(range(1, a.seed_count + 1)) if a.seed_count else parse_list(a.seeds, "--seeds")
    jobs_list = parse_list(a.jobs, "--jobs")
    try:
        weights = sim_site.parse_weights(a.weights)
    except ValueError as e:
        sys.exit(str(e))
    limit = a.limit or 300 + 1.5 * pages
    extra = a.extra.split() + (["--timeout", f"{a.timeout:g}"] if a.timeout else [])
    rules = heavy_site.Rules(extra)
    top = tempfile.mkdtemp(prefix="lt-sim-")

    print(f"linktrawl: {linktrawl}")
    print(f"pages {pages}, seeds {','.join(map(str, seeds))}, jobs {','.join(map(str, jobs_list))},"
          f" busy {'yes' if a.busy else 'no'}, limit {limit:.0f} s, RSS cap {a.rss_cap:.0f} MiB;"
          f" options: {' '.join(extra) or 'none'}; runs in {top}")
    mix0 = sim_site.Mix(0, 1, weights)
    print("weights: " + ", ".join(f"{k}={w:g}" for k, w in mix0.weights.items()))
    print(f"cores: {os.cpu_count()}, load at start: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    print(flush=True)

    rows, failed = [], False
    weights_arg = ",".join(f"{k}={w:g}" for k, w in weights.items())
    try:
        for seed in seeds:
            mix = sim_site.Mix(seed, pages, weights)
            numbers = list(range(1, pages + 1))
            if a.lines:
                numbers = [n for n in parse_list(a.lines, "--lines") if 1 <= n <= pages]
            elif a.spot:
                seen, numbers = collections.Counter(), []
                for n in range(1, pages + 1):
                    seen[mix.kind(n)] += 1
                    if seen[mix.kind(n)] <= a.spot:
                        numbers.append(n)
            print(f"seed {seed}: " + ", ".join(f"{k} {c}" for k, c in mix.counts.items() if c)
                  + "; latency " + ", ".join(f"{s} {sim_site.latency(seed, s):.2f}" for s in sim_site.SERVERS))
            if not numbers:
                sys.exit(f"no line of the {pages}-page mix chosen")
            if len(numbers) != pages:
                print(f"  lines of the mix run: {','.join(map(str, numbers))}")
            for jobs in jobs_list:
                work = os.path.join(top, f"seed{seed}-jobs{jobs}")
                os.makedirs(work)
                servers = Servers(seed, pages, weights_arg, a.server_log and os.path.abspath(a.server_log))
                try:
                    expected = [sim_site.expectation(mix, servers.hosts, n, rules) for n in numbers]
                    listing = os.path.join(work, "list.txt")
                    with open(listing, "w") as f:
                        f.writelines(e["url"] + "\n" for e in expected)
                    with open(os.path.join(work, "expected.jsonl"), "w") as f:
                        f.writelines(json.dumps(e) + "\n" for e in expected)
                    args = ["--jobs", str(jobs), "--format", "jsonl", "--state-dir", os.path.join(work, "state")]
                    r = run_linktrawl(linktrawl, args + extra + [listing], work, limit, a.grace,
                                      a.rss_cap * 1024, a.busy)
                    stats = servers.stats()
                finally:
                    servers.close()
                # With --keep: what came out, each line after the seconds it came at.
                with open(os.path.join(work, "out.txt"), "w") as f:
                    f.writelines(f"{t:9.3f} {x.decode(errors='replace')}" for t, x in r["out"])
                with open(os.path.join(work, "err.txt"), "w") as f:
                    f.writelines(f"{t:9.3f} {x}\n" for t, x in r["err"])
                c = check(r, expected, jobs, a.bound_per_line)
                label = f"seed {seed}, jobs {jobs}{', busy' if a.busy else ''}, {len(expected)} pages"
                print_run(label, r, c, expected, stats, a.show)
                replay = [f"--pages {pages}", f"--seeds {seed}", f"--jobs {jobs}"] + (["--busy"] if a.busy else []) \
                    + ([f"--weights {weights_arg}"] if weights_arg else []) + ([f"--lines {','.join(map(str, numbers))}"]
                                                                              if len(numbers) != pages else []) \
                    + ([f"--extra '{' '.join(extra)}'"] if extra else [])
                print(f"  replay: sim_bench.py LINKTRAWL {' '.join(replay)}\n", flush=True)
                f = c["f"]
                rows.append([seed, jobs, "yes" if a.busy else "no", len(expected), f"{r['wall']:.1f}",
                             f"{c['reached'] / r['wall']:.2f}", f"{mib(r['rss']):.0f}", f"{mib(r['pss']):.0f}",
                             exit_text(r["code"]),
                             f"{c['ok']}/{c['total']}", len(f["wrong"]), len(f["lost"]), len(f["innocent"]),
                             len(f["unnamed"]), len(f["quiet_named"]), len(f["unreached"]),
                             "no" if not r["stopped"] else "rss" if "cap" in r["stopped"] else "yes"])
                failed |= c["failed"]
    finally:
        if not a.keep:
            shutil.rmtree(top, ignore_errors=True)
    summary(rows)
    print("Every check passed." if not failed else "Some checks failed.")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
