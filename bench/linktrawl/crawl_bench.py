#!/usr/bin/python3
"""linktrawl's crawl (--render never --depth D) on graph_site's seeded web,
checked against crawl_oracle's breadth-first walk:

- exactness: --jobs 1, 8 and 16 each write the oracle's jsonl byte for
  byte, and their --report records hold its lines (address, depth, from,
  outcome, final, status, links); prints lines, pages/s and the peak RSS and PSS
  summed over the process tree;
- speed: pages/s of the crawl against the same pages given as a list
  (--depth 0), with the same --jobs, run in turn (--repeat for medians);
- kills: a run is killed with SIGKILL at --kills seeded moments (--checkpoint
  1) and continued with --continue and the run's options each time; the
  -o file at the end must be the uninterrupted run's. One more kill is
  continued as --help shows it (--continue, the files and --format only);
- memory: the peak RSS of the crawl of --pages pages against one of
  --small-pages pages of the same shape;
- --robots and --sitemap, when linktrawl --help lists them: no page that
  robots.txt disallows is fetched, as a line or where a redirect leads,
  and the output is the oracle's with kept-out pages skipped; with
  --sitemap robots the sitemaps' pages are lines after the list's own, and
  the output is the oracle's for that list.

    bench/linktrawl/crawl_bench.py LINKTRAWL [--pages 20000] [--depth 5] [--seed 1]
        [--jobs 1,8,16] [--repeat 1] [--kills 20] [--small-pages N] [--work DIR]

Exit status 0 when every check held, 1 otherwise.
"""
import argparse
import collections
import json
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crawl_oracle  # noqa: E402
import graph_site  # noqa: E402
from bench import Sampler, _kib, descendants, end_group  # noqa: E402

RATE = re.compile(r"\(([\d.]+) pages/s\)")
STABLE = ("line", "address", "final", "status", "outcome", "links", "depth", "from")


# ---- one run ----

class PeakSampler(Sampler):
    """Also keeps each process's own high-water mark (VmHWM): between two
    samples a peak may come and go, but no process's mark goes down. The
    kernel's ru_maxrss of a child would not do: it keeps the RSS of the
    forking Python process from before exec."""

    def __init__(self, pid, period):
        super().__init__(pid, period)
        self.hwm = {}

    def sample(self):
        super().sample()
        for pid, _ in descendants(self.pid):
            kib = _kib(f"/proc/{pid}/status", b"VmHWM:")
            if kib:
                self.hwm[pid] = max(self.hwm.get(pid, 0), kib)

    def peak_kib(self):
        """The summed RSS's peak as sampled, or the sum of the processes'
        own peaks when that is more (the exact peak of a lone process)."""
        return max(self.peak_rss, sum(self.hwm.values()))


class Run:
    def __init__(self, rc, seconds, peak_kib, cpu, stderr, killed, timed_out, left, peak_pss=0):
        self.rc, self.seconds, self.peak_kib, self.cpu, self.peak_pss = rc, seconds, peak_kib, cpu, peak_pss
        self.stderr, self.killed, self.timed_out, self.left = stderr, killed, timed_out, left

    def own_rate(self):
        m = RATE.findall(self.stderr)
        return float(m[-1]) if m else None


def run(cmd, cwd, limit, tag, kill_after=None):
    """cmd in its own process group, killed with SIGKILL after kill_after
    seconds, or after limit; the peak RSS summed over its tree, and the CPU
    time of the process and the children it waited for (which, unlike the
    wall time, other work on the machine hardly changes)."""
    err_path = os.path.join(cwd, f"stderr-{tag}.txt")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QTWEBENGINE_DISABLE_SANDBOX="1")
    with open(err_path, "wb") as err:
        p = subprocess.Popen(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                             start_new_session=True, env=env)
    sampler = PeakSampler(p.pid, period=0.05)
    sampler.start()
    start = time.monotonic()
    killed = timed_out = False
    try:
        while True:
            pid, status, usage = os.wait4(p.pid, os.WNOHANG)
            if pid:
                break
            now = time.monotonic() - start
            if kill_after is not None and now >= kill_after and not killed or now > limit and not timed_out:
                timed_out = timed_out or now > limit
                killed = True
                os.killpg(p.pid, signal.SIGKILL)
            time.sleep(0.005)
    except BaseException:  # Ctrl-C: the run goes with the bench
        os.killpg(p.pid, signal.SIGKILL)
        os.waitpid(p.pid, 0)
        raise
    seconds = time.monotonic() - start
    p.returncode = os.waitstatus_to_exitcode(status)
    sampler.done.set()
    sampler.join()
    left = end_group(p.pid)
    with open(err_path, "rb") as f:
        stderr = f.read().decode(errors="replace")
    # A kill that came as the run ended by itself is none.
    killed = killed and p.returncode == -signal.SIGKILL
    return Run(p.returncode, seconds, sampler.peak_kib(), usage.ru_utime + usage.ru_stime, stderr, killed, timed_out,
               left, sampler.peak_pss)


def memory(r):
    """The peak summed RSS and PSS of a run, in MiB."""
    return f"{mib(r.peak_kib):.0f}/{mib(r.peak_pss):.0f}"


def crawl_command(a, depth, jobs, state, out, report, listfile, extra=()):
    return [a.linktrawl, "--render", "never", "--depth", str(depth), "-j", str(jobs), "--state-dir", state,
            "--format", "jsonl", "-o", out, "--report", report, *a.resolve, *extra, listfile]


# ---- checks ---------------------------------------------------------------------

def compare_output(got, want):
    """Differences of two jsonl outputs: missing and repeated lines, and the
    first line that differs with what the oracle expected there."""
    g, w = got.splitlines(), want.splitlines()
    gc, wc = collections.Counter(g), collections.Counter(w)
    missing = sum((wc - gc).values())
    extra = sum((gc - wc).values())
    twice = sum(c - 1 for line, c in gc.items() if c > 1 and wc[line] < c)
    first = None
    if got != want:
        i = next((k for k, (x, y) in enumerate(zip(g, w)) if x != y), min(len(g), len(w)))
        first = (i + 1, g[i].decode() if i < len(g) else "(end)", w[i].decode() if i < len(w) else "(end)")
    return {"same": got == want, "got": len(g), "want": len(w), "missing": missing, "extra": extra,
            "twice": twice, "first": first}


def compare_report(path, oracle):
    try:
        with open(path) as f:
            got = [json.loads(x) for x in f if x.strip()]
    except (OSError, ValueError) as e:
        return f"report unreadable: {e}"
    want = [x.record() for x in oracle.lines]
    for g, w in zip(got, want):
        picked = {k: g.get(k) for k in STABLE}
        if picked != w:
            return f"report line {w['line']}: got {json.dumps(picked)}, want {json.dumps(w)}"
    if len(got) != len(want):
        return f"report has {len(got)} records, the oracle {len(want)}"
    return None


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def read_lines(report_path, skipped_too=False):
    """Lines whose page was loaded (not skipped), from a report."""
    try:
        with open(report_path) as f:
            return sum(1 for x in f if x.strip() and (skipped_too or json.loads(x)["outcome"] != "skipped"))
    except (OSError, ValueError):
        return 0


class Checks:
    def __init__(self):
        self.failed = []

    def expect(self, ok, what):
        if not ok:
            self.failed.append(what)
            print(f"    MISMATCH: {what}", flush=True)
        return ok

    def output(self, label, got, want):
        c = compare_output(got, want)
        if c["same"]:
            return True
        self.expect(False, f"{label}: {c['got']} lines, oracle {c['want']}; {c['missing']} missing, "
                           f"{c['extra']} not expected ({c['twice']} repeats)")
        n, g, w = c["first"]
        print(f"      first difference at line {n}:\n        got:  {g}\n        want: {w}", flush=True)
        return False


def mib(kib):
    return kib / 1024.0


def run_ok(r):
    return not r.timed_out and r.rc in (0, 3)  # 3: some pages are 404s, on purpose


# ---- the parts --------------------------------------------------------------------

def checked_run(a, kind, jobs, rep, listfile, depth, want, oracle, checks):
    """One run of the crawl or of its pages as a list, checked; its tag,
    the Run and the pages it read."""
    tag = f"{kind}-j{jobs}-{rep}"
    r = run(crawl_command(a, depth, jobs, f"state-{tag}", f"{tag}.jsonl", f"{tag}-report.jsonl", listfile),
            a.work, a.limit, tag)
    report = os.path.join(a.work, f"{tag}-report.jsonl")
    read = read_lines(report)
    links = read_bytes(os.path.join(a.work, f"{tag}.jsonl")).count(b"\n")
    print(f"  {kind} --jobs {jobs} #{rep}: exit {r.rc}, {read_lines(report, True)} lines, {links} links, {read} pages "
          f"in {r.seconds:.2f} s, {read / r.seconds:.0f} pages/s (linktrawl says {r.own_rate()}), "
          f"CPU {1000 * r.cpu / max(read, 1):.2f} ms a page, peak RSS/PSS {memory(r)} MiB", flush=True)
    ok = checks.expect(run_ok(r), f"{tag} ended with {r.rc}{' (timed out)' if r.timed_out else ''}")
    ok = checks.output(f"{tag} output", read_bytes(os.path.join(a.work, f"{tag}.jsonl")), want) and ok
    if oracle is not None:
        problem = compare_report(report, oracle)
        ok = checks.expect(problem is None, f"{tag} {problem}") and ok
    return tag, r, read, ok


def exactness_and_speed(a, oracle, graph, checks, rows):
    """The crawl with each --jobs, and its pages as a list (--depth 0) with
    the same --jobs, turn about, --repeat times; the medians compared."""
    want = oracle.output()
    addresses = oracle.read_addresses()
    with open(os.path.join(a.work, "pages.txt"), "w") as f:
        f.write("".join(x + "\n" for x in addresses))
    want_list = crawl_oracle.Crawl(graph, addresses, 0, oracle.sites).output()
    crawls = {}
    for jobs in a.jobs:
        got = {"crawl": [], "list": []}
        for rep in range(a.repeat):
            got["crawl"].append(checked_run(a, "crawl", jobs, rep, "list.txt", a.depth, want, oracle, checks))
            got["list"].append(checked_run(a, "list", jobs, rep, "pages.txt", 0, want_list, None, checks))
        rates, cpu = {}, {}
        for kind, runs in got.items():
            seconds = statistics.median(r.seconds for _, r, _, _ in runs)
            read = runs[0][2]
            rates[kind] = read / seconds
            cpu[kind] = 1000 * statistics.median(r.cpu for _, r, _, _ in runs) / max(read, 1)
            rows.append((f"{kind} -j {jobs}", read, seconds, rates[kind], cpu[kind],
                         memory(max((r for _, r, _, _ in runs), key=lambda r: r.peak_kib)),
                         "ok" if all(ok for *_, ok in runs) else "MISMATCH"))
        print(f"  --jobs {jobs}: the crawl {rates['crawl']:.0f} pages/s, the list {rates['list']:.0f} pages/s "
              f"(medians of {a.repeat}): {rates['crawl'] / rates['list']:.2f}; CPU a page {cpu['crawl']:.2f} ms "
              f"against {cpu['list']:.2f} ms", flush=True)
        # The kills and the memory compare with the first crawl run of these jobs.
        tag, r, read, _ = got["crawl"][0]
        crawls[jobs] = (tag, r, read)
    return crawls


def kill_latency(a, server, pages_read):
    """A latency a page that makes a run of the kill's jobs last some 4 s
    at least, so that kills land after checkpoints too (at most 20 ms)."""
    server.latency = min(0.02, 4.0 * a.kill_jobs / max(pages_read, 1))
    return server.latency


def kills(a, server, oracle, reference, checks, rows):
    """Trials of kills and continues until a.kills kills were made; each
    trial's final -o file must be the reference, its report the oracle's."""
    jobs = a.kill_jobs
    ref_out = read_bytes(os.path.join(a.work, reference[0]))
    latency = kill_latency(a, server, reference[2])
    expected = reference[1] + reference[2] * latency / jobs
    print(f"  {latency * 1000:.1f} ms a page; moments drawn from 0.05 to {1.1 * expected:.1f} s", flush=True)
    made, trial, draws, seeds, faults = 0, 0, 0, [], 0
    try:
        while made < a.kills and trial < a.kills + 3:
            trial += 1
            tag = f"kill{trial}"
            state, out, rep = f"state-{tag}", f"{tag}.jsonl", f"{tag}-report.jsonl"
            first = crawl_command(a, a.depth, jobs, state, out, rep, "list.txt", ("--checkpoint", "1"))
            again = [a.linktrawl, "--continue", "--state-dir", state, "--format", "jsonl", "-o", out, "--report", rep,
                     "--render", "never", "--depth", str(a.depth), "-j", str(jobs), "--checkpoint", "1", *a.resolve]
            cmd, runs, trial_kills = first, 0, 0
            while runs < a.kills * 3:
                moment = None
                if made < a.kills:
                    kill_seed = a.seed * 1000 + draws
                    draws += 1
                    moment = random.Random(kill_seed).uniform(0.05, 1.1 * expected)
                r = run(cmd, a.work, a.limit, f"{tag}-{runs}", kill_after=moment)
                runs += 1
                if not r.killed or r.timed_out:
                    checks.expect(run_ok(r), f"kill trial {trial}: its last run ended with {r.rc}")
                    break
                made += 1
                trial_kills += 1
                seeds.append((kill_seed, round(moment, 2)))
                cmd = again
            ok = checks.output(f"kill trial {trial} ({trial_kills} kills) output",
                               read_bytes(os.path.join(a.work, out)), ref_out)
            problem = compare_report(os.path.join(a.work, rep), oracle)
            ok = checks.expect(problem is None, f"kill trial {trial} {problem}") and ok
            faults += not ok
            print(f"  trial {trial}: {trial_kills} kills, {runs} runs, -o file {'= reference' if ok else 'DIFFERS'}",
                  flush=True)
    finally:
        server.latency = 0.0
    print(f"  kill seeds (seed, moment in s): {seeds}", flush=True)
    rows.append((f"{made} kills, -j {jobs}", "", "", "", "", "", "ok" if not faults else "MISMATCH"))


def bare_continue(a, server, reference, checks, rows):
    """One kill after a few checkpoints, then --continue as --help's
    example gives it: the files and --format, nothing of the crawl."""
    jobs = a.kill_jobs
    tag = "bare"
    state, out, rep = f"state-{tag}", f"{tag}.jsonl", f"{tag}-report.jsonl"
    latency = kill_latency(a, server, reference[2])
    moment = 0.5 * (reference[1] + reference[2] * latency / jobs) + 1.0
    first = crawl_command(a, a.depth, jobs, state, out, rep, "list.txt", ("--checkpoint", "1"))
    try:
        r = run(first, a.work, a.limit, f"{tag}-0", kill_after=moment)
    finally:
        server.latency = 0.0
    if not r.killed:
        print("  bare --continue: the run ended before its kill; not checked", flush=True)
        return
    again = [a.linktrawl, "--continue", "--state-dir", state, "-o", out, "--format", "jsonl", "--report", rep,
             *a.resolve]
    r = run(again, a.work, a.limit, f"{tag}-1")
    ok = checks.output(f"kill at {moment:.1f} s, then --continue with -o, --format, --report (as --help shows it)",
                       read_bytes(os.path.join(a.work, out)), read_bytes(os.path.join(a.work, reference[0])))
    last = r.stderr.strip().splitlines()[-1:] or [""]
    print(f"  bare --continue: exit {r.rc}, -o file {'= reference' if ok else 'DIFFERS'}; it said: {last[0]}",
          flush=True)
    rows.append(("bare --continue", "", "", "", "", "", "ok" if ok else "MISMATCH"))


def memory(a, server, big, checks, rows):
    small_graph = graph_site.Graph(a.small_pages, a.seed, server.server_address[1])
    oracle = crawl_oracle.Crawl(small_graph, small_graph.seeds(), a.depth)
    big_graph, server.graph = server.graph, small_graph
    try:
        tag = "small"
        r = run(crawl_command(a, a.depth, a.kill_jobs, f"state-{tag}", f"{tag}.jsonl", f"{tag}-report.jsonl",
                              "list.txt"), a.work, a.limit, tag)
    finally:
        server.graph = big_graph
    read = read_lines(os.path.join(a.work, f"{tag}-report.jsonl"))
    ok = checks.expect(run_ok(r), f"small crawl ended with {r.rc}")
    ok = checks.output(f"crawl of {a.small_pages} pages output", read_bytes(os.path.join(a.work, f"{tag}.jsonl")),
                       oracle.output()) and ok
    big_run, big_read = big
    ratio = big_run.peak_kib / r.peak_kib if r.peak_kib else float("nan")
    print(f"  memory (RSS/PSS): {big_read} pages: {memory(big_run)} MiB; {read} pages: {memory(r)} MiB; "
          f"ratio {ratio:.2f} for {big_read / max(read, 1):.1f} times the pages", flush=True)
    rows.append((f"crawl {a.small_pages} -j {a.kill_jobs}", read, r.seconds, read / r.seconds,
                 1000 * r.cpu / max(read, 1), memory(r),
                 "ok" if ok else "MISMATCH"))
    return ratio


def robots(a, server, graph, checks, rows):
    """No page robots.txt disallows is fetched, neither as a line's address
    nor where a redirect leads; every host a line names has its robots.txt
    asked for; the output against the oracle's walk."""
    oracle = crawl_oracle.Crawl(graph, graph.seeds(), a.depth, robots=True)
    server.seen.clear()
    tag = "robots"
    r = run(crawl_command(a, a.depth, a.kill_jobs, f"state-{tag}", f"{tag}.jsonl", f"{tag}-report.jsonl",
                          "list.txt", ("--robots",)), a.work, a.limit, tag)
    rules = {h: crawl_oracle.Robots(graph.robots(h)) for h in graph_site.HOSTS}
    try:
        with open(os.path.join(a.work, f"{tag}-report.jsonl")) as f:
            records = [json.loads(x) for x in f if x.strip()]
    except (OSError, ValueError):
        records = []
    read = {crawl_oracle.normalized(x["address"]).key for x in records if x["outcome"] != "skipped"}
    fetched = [f"http://{h}{p}" for (h, p) in server.seen
               if h in rules and not rules[h].allows(re.sub("%7[eE]", "~", p))]
    direct = [u for u in fetched if crawl_oracle.normalized(u).key in read]
    redirected = [u for u in fetched if u not in direct]
    asked = {h for (h, p) in server.seen if p == "/robots.txt"}
    hosts = {crawl_oracle.normalized(x["address"]).host for x in records}
    ok = checks.expect(run_ok(r), f"--robots run ended with {r.rc}")
    ok = checks.expect(not direct, f"--robots read {len(direct)} disallowed pages, e.g. {direct[:3]}") and ok
    ok = checks.expect(not redirected, f"--robots fetched {len(redirected)} disallowed pages where redirects led, "
                                       f"e.g. {sorted(redirected)[:3]}") and ok
    ok = checks.expect(hosts <= asked, f"--robots never asked for the robots.txt of {sorted(hosts - asked)}") and ok
    ok = checks.output("--robots output", read_bytes(os.path.join(a.work, f"{tag}.jsonl")), oracle.output()) and ok
    problem = compare_report(os.path.join(a.work, f"{tag}-report.jsonl"), oracle)
    ok = checks.expect(problem is None, f"--robots {problem}") and ok
    kept = sum(1 for x in oracle.lines if x.reason == "robots.txt")
    print(f"  --robots: exit {r.rc}, {len(records)} lines ({kept} kept out by the oracle), robots.txt asked of "
          f"{len(asked)} hosts, disallowed pages fetched: {len(direct)} as lines, {len(redirected)} by redirects",
          flush=True)
    rows.append(("--robots", len(read), r.seconds, len(read) / r.seconds, 1000 * r.cpu / max(len(read), 1),
                 memory(r), "ok" if ok else "MISMATCH"))


def sitemap(a, graph, checks, rows):
    """--sitemap robots: the sitemaps' pages are lines of the list after its
    own, then the crawl goes on from all of them."""
    addresses = graph.seeds() + crawl_oracle.sitemap_addresses(graph, graph.seeds())
    oracle = crawl_oracle.Crawl(graph, addresses, a.depth)
    tag = "sitemap"
    r = run(crawl_command(a, a.depth, a.kill_jobs, f"state-{tag}", f"{tag}.jsonl", f"{tag}-report.jsonl",
                          "list.txt", ("--sitemap", "robots")), a.work, a.limit, tag)
    ok = checks.expect(run_ok(r), f"--sitemap run ended with {r.rc}")
    ok = checks.output("--sitemap robots output", read_bytes(os.path.join(a.work, f"{tag}.jsonl")),
                       oracle.output()) and ok
    problem = compare_report(os.path.join(a.work, f"{tag}-report.jsonl"), oracle)
    ok = checks.expect(problem is None, f"--sitemap robots {problem}") and ok
    read = read_lines(os.path.join(a.work, f"{tag}-report.jsonl"))
    print(f"  --sitemap robots: exit {r.rc}, {read_lines(os.path.join(a.work, f'{tag}-report.jsonl'), True)} lines "
          f"(the oracle {len(oracle.lines)}, {len(addresses) - len(graph.seeds())} from sitemaps)", flush=True)
    rows.append(("--sitemap robots", read, r.seconds, read / r.seconds, 1000 * r.cpu / max(read, 1), memory(r),
                 "ok" if ok else "MISMATCH"))


def table(rows):
    head = ("run", "pages", "seconds", "pages/s", "CPU ms/page", "peak RSS/PSS MiB", "check")
    formats = (None, None, "{:.2f}", "{:.0f}", "{:.2f}", "{:.0f}", None)
    cells = [head] + [tuple(f.format(c) if f and isinstance(c, float) else str(c) for f, c in zip(formats, row))
                      for row in rows]
    widths = [max(len(r[k]) for r in cells) for k in range(len(head))]
    for r in cells:
        print("  " + "  ".join(c.rjust(w) if k else c.ljust(w) for k, (c, w) in enumerate(zip(r, widths))))


# ---- main ----------------------------------------------------------------------------

def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("linktrawl")
    p.add_argument("--pages", type=int, default=20000)
    p.add_argument("--depth", type=int, default=5)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--jobs", default="1,8,16")
    p.add_argument("--kills", type=int, default=20)
    p.add_argument("--repeat", type=int, default=1, help="runs of each crawl and list, for the speed's medians")
    p.add_argument("--small-pages", type=int, help="the memory run's smaller web (default: a tenth)")
    p.add_argument("--port", type=int, default=80, help="the server's port: 80 when free, else any")
    p.add_argument("--limit", type=float, help="seconds a run may take (default: 60 + pages / 20)")
    p.add_argument("--work", help="folder for the runs' files (default: a new one under /tmp, removed when all held)")
    a = p.parse_args()
    a.jobs = [int(x) for x in a.jobs.split(",")]
    a.kill_jobs = 8 if 8 in a.jobs else a.jobs[-1]
    a.small_pages = a.small_pages or max(30, a.pages // 10)
    a.limit = a.limit or 60 + a.pages / 20
    own_work = a.work is None
    a.work = a.work or tempfile.mkdtemp(prefix="crawl_bench.")
    os.makedirs(a.work, exist_ok=True)
    # A copy: a build that replaces the binary midway would mix two builds' figures.
    source = os.path.abspath(a.linktrawl)
    a.linktrawl = os.path.join(a.work, "linktrawl")
    shutil.copy2(source, a.linktrawl)
    built = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(os.stat(source).st_mtime))

    help_text = subprocess.run([a.linktrawl, "--help"], capture_output=True, text=True, timeout=30).stdout
    has_robots, has_sitemap = "--robots" in help_text, "--sitemap" in help_text

    server = graph_site.serve(a.pages, a.seed, a.port)
    port = server.server_address[1]
    graph = server.graph
    a.resolve = graph_site.resolve_options(port)
    checks, rows = Checks(), []
    try:
        print(f"linktrawl: a copy of {source}, built {built}", flush=True)
        print(f"web: {a.pages} pages, seed {a.seed}, branching {graph.branching}, chains of {graph.chain}; "
              f"served on 127.0.0.1:{port}{'' if port == 80 else ' (port 80 taken: no :80 spellings)'}; "
              f"work in {a.work}", flush=True)
        print(f"server alone: {graph_site.server_speed(server):.0f} pages/s (4 clients, kept alive)", flush=True)
        with open(os.path.join(a.work, "list.txt"), "w") as f:
            f.write("".join(x + "\n" for x in graph.seeds()))
        start = time.monotonic()
        oracle = crawl_oracle.Crawl(graph, graph.seeds(), a.depth)
        outcomes = collections.Counter(x.outcome for x in oracle.lines)
        depths = collections.Counter(x.depth for x in oracle.lines)
        print(f"oracle: {len(oracle.lines)} lines ({dict(outcomes)}; by depth {dict(sorted(depths.items()))}), "
              f"{len(oracle.jsonl)} links, in {time.monotonic() - start:.1f} s; sites by {oracle.sites.source}",
              flush=True)
        with open(os.path.join(a.work, "oracle.jsonl"), "wb") as f:
            f.write(oracle.output())

        print("exactness, and speed against the same pages as a list (--depth 0):", flush=True)
        crawls = exactness_and_speed(a, oracle, graph, checks, rows)
        tag, r, read = crawls[a.kill_jobs]
        reference = (f"{tag}.jsonl", r.seconds, read)
        print(f"kills (SIGKILL, --checkpoint 1, -j {a.kill_jobs}; reference: the run of -j {a.kill_jobs}):", flush=True)
        kills(a, server, oracle, reference, checks, rows)
        bare_continue(a, server, reference, checks, rows)
        print("memory:", flush=True)
        ratio = memory(a, server, crawls[a.kill_jobs][1:], checks, rows)
        if has_robots:
            robots(a, server, graph, checks, rows)
        else:
            print("--robots: not in this linktrawl's --help; skipped", flush=True)
        if has_sitemap:
            sitemap(a, graph, checks, rows)
        else:
            print("--sitemap: not in this linktrawl's --help; skipped", flush=True)
    finally:
        server.stop()
    print(f"\nsummary ({a.pages} pages, depth {a.depth}, seed {a.seed}; memory ratio {ratio:.2f}):")
    table(rows)
    if checks.failed:
        print(f"\n{len(checks.failed)} checks failed; the runs' files are in {a.work}")
        return 1
    print("\nevery check held")
    if own_work:
        shutil.rmtree(a.work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
