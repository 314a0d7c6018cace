#!/usr/bin/env python3
"""linktrawl beside the tools it is compared with, in the same run, on the
same pages served on 127.0.0.1, each at the same concurrency:

  scrapy             Scrapy 2.8 (Debian's python3-scrapy), plain HTTP, no scripts
  cheerio            crawlee's CheerioCrawler, plain HTTP, no scripts
  crawlee-puppeteer  crawlee's PuppeteerCrawler driving Debian's Chromium
  puppeteer          a puppeteer-core script: one Chromium, N tabs, images
                     blocked, read at networkidle2

(peers/, installed by peers/setup.sh). Each run prints the wall time, pages
per second, the CPU seconds of the tool's whole process tree (this script is
the tree's subreaper: whatever a tool leaves behind is reaped here, so
getrusage(RUSAGE_CHILDREN) counts every process it started) and the ms of
CPU a page, the peak summed RSS and PSS of the tree (bench.Sampler), the
machine's load (the 1-minute load average at the start, and the CPU that
other processes than the tool, the servers and this script used during the
run, in cores), and how its links compare with the corpus's oracle:
exact, or the links missing and extra and the pages whose links differ.
Every tool's output is filtered by linktrawl's rule (http and https links,
each once a page, repeats found ignoring case) before it is compared, its
non-ASCII characters and blanks percent-encoded as a browser's href holds
them (linktrawl writes them decoded).

Corpora (--corpus, repeatable):
  docs   320 pages of /usr/share/doc/git-doc (bench.pick_pages), each asked
         with 10 query strings: 3,200 pages, served with --docs-latency 0 and
         0.5 s. Its reference is the output of one linktrawl configuration
         (--reference, the first by default; e.g. one with --render always):
         the pages' links as a browser resolves them.
  heavy  forum pages from a site, a CDN and a third party (serve_heavy.py),
         against heavy_site's oracle.
  shape  a site whose address shapes add links by script on one page in
         three (serve_shape.py, seeded), against shape_site's oracle.
  sim    the seeded mix of sim_site.py (serve_sim.py, started anew for each
         run), its readable lines against sim_site's oracle.

    bench/linktrawl/peer_bench.py [LINKTRAWL] --corpus docs --pages 3200 --jobs 8 --repeat 3 \\
        [--lt 'auto=--render auto'] [--tools linktrawl,scrapy,cheerio,crawlee-puppeteer,puppeteer] [--busy]

--lt LABEL=OPTIONS adds a linktrawl configuration (repeatable; without it:
one, "linktrawl", with no options); OPTIONS that begin with @PATH run the
linktrawl at PATH (copied at the start too), e.g. an older build beside the
new one: --lt 'old=@/tmp/old/linktrawl' --lt 'new='. The tools run in turn, their order
rotated from one repeat to the next; the table gives min-max over repeats.
"""
import argparse
import collections
import ctypes
import json
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

import bench
import heavy_site
from peer_corpora import DOCS_PAGES, DOCS_QUERIES, DocsCorpus, HeavyCorpus, ShapeCorpus, SimCorpus
from sim_bench import burners

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = os.path.join(HERE, "peers")
USER_AGENT = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) linktrawl-peer-bench"
PEER_NAMES = ("scrapy", "cheerio", "crawlee-puppeteer", "puppeteer")
TICK = os.sysconf("SC_CLK_TCK")


# ---- CPU of a process tree -------------------------------------------------

def become_subreaper():
    PR_SET_CHILD_SUBREAPER = 36
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("prctl(PR_SET_CHILD_SUBREAPER) failed: the CPU of orphaned processes could not be counted")


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def self_cpu():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime


def machine_busy():
    """Seconds of CPU the whole machine has spent busy since it started."""
    with open("/proc/stat") as f:
        user, nice, system, idle, iowait, irq, softirq, steal = (int(x) for x in f.readline().split()[1:9])
    return (user + nice + system + irq + softirq + steal) / TICK


def process_cpu(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(b")") + 2:].split()
        total += int(fields[11]) + int(fields[12])
    return total / TICK


def reap_leftovers(keep, grace=5.0):
    """Reaps what a run left: its processes that outlived their parents were
    handed to this subreaper. Those still alive after grace seconds are
    killed with their descendants. Returns how many were killed."""
    me, deadline, killed = os.getpid(), time.time() + grace, set()
    while True:
        ours = [pid for pid, (ppid, _, _) in bench._stats().items() if ppid == me and pid not in keep]
        if not ours:
            return len(killed)
        for pid in ours:
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass
        if time.time() > deadline:
            for root in ours:
                for pid, _ in bench.descendants(root):
                    try:
                        os.kill(pid, signal.SIGKILL)
                        killed.add(pid)
                    except ProcessLookupError:
                        pass
        time.sleep(0.05)


# ---- the tools ---------------------------------------------------------------

class Tool:
    """A tool's command line for a run (argv(listing, out, work)) and the
    link rules its output is filtered by."""

    def __init__(self, argv, rules_args=(), stdout_is_output=False):
        self.argv = argv
        self.rules = heavy_site.Rules(list(rules_args))
        self.stdout_is_output = stdout_is_output


def make_tools(a, linktrawl):
    common = ["--timeout", f"{a.timeout:g}", "--retries", str(a.retries)]
    peer_common = ["--concurrency", str(a.jobs), "--user-agent", a.user_agent] + common
    tools = {}
    for label, options in a.lt_configs:
        binary = linktrawl
        if options and options[0].startswith("@"):
            binary = os.path.join(os.path.dirname(linktrawl), "linktrawl-" + label)
            shutil.copy2(options[0][1:], binary)
            options = options[1:]

        def lt_argv(listing, out, work, options=options, binary=binary):
            return [binary, "--state-dir", os.path.join(work, "state"), "--jobs", str(a.jobs), "--format", "jsonl",
                    "-A", a.user_agent] + common + options + [listing]
        tools[label] = Tool(lt_argv, options, stdout_is_output=True)

    def peer(script, *own):
        return Tool(lambda listing, out, work: [a.python if script.endswith(".py") else a.node,
                                                os.path.join(PEERS, script), listing, out] + list(own) + peer_common)
    chromium = ["--chromium", a.chromium]
    tools["scrapy"] = peer("scrapy_spider.py")
    tools["cheerio"] = peer("cheerio_crawler.mjs")
    tools["crawlee-puppeteer"] = peer("puppeteer_crawler.mjs", "--wait", a.crawlee_wait, *chromium,
                                      *(["--no-block"] if a.no_block else []))
    tools["puppeteer"] = peer("puppeteer_pages.mjs", "--wait", a.puppeteer_wait, *chromium,
                              *(["--own-contexts"] if a.own_contexts else []))
    return tools


# ---- one run -----------------------------------------------------------------

def canonical(link):
    """A link with its non-ASCII characters and blanks percent-encoded, as a
    browser's href holds them: linktrawl writes them decoded, for reading."""
    if link.isascii() and " " not in link:
        return link
    return "".join(c if c.isascii() and c != " " else urllib.parse.quote(c, safe="") for c in link)


def read_output(path, urls, rules):
    """{line: [links]} of a JSON Lines output, each line's links made
    canonical and filtered by rules."""
    raw, strays = collections.defaultdict(list), 0
    with open(path, "rb") as f:
        for text in f:
            try:
                rec = json.loads(text)
                line, link = rec["line"], rec["link"]
            except (ValueError, KeyError, TypeError):
                strays += 1
                continue
            if isinstance(line, int) and 1 <= line <= len(urls):
                raw[line].append(canonical(link))
            else:
                strays += 1
    return {line: heavy_site.accepted_links(links, urls[line - 1], rules) for line, links in raw.items()}, strays


def compare(got, want):
    """The output against the expected links of each line to compare."""
    missing = extra = pages_off = order_off = empty = 0
    for line, links in want.items():
        have = got.get(line, [])
        if have == links:
            continue
        pages_off += 1
        if not have and links:
            empty += 1
        m = collections.Counter(links) - collections.Counter(have)
        x = collections.Counter(have) - collections.Counter(links)
        missing += sum(m.values())
        extra += sum(x.values())
        order_off += not m and not x
    others = sum(len(v) for line, v in got.items() if line not in want)
    return {"pages": len(want), "links": sum(len(v) for v in want.values()), "pages_off": pages_off,
            "missing": missing, "extra": extra, "order_off": order_off, "empty": empty, "unchecked": others}


def by_line(output):
    """{line: its jsonl records' bytes} of a linktrawl output."""
    out = collections.defaultdict(list)
    for text in output.splitlines():
        try:
            out[json.loads(text)["line"]].append(text)
        except (ValueError, KeyError, TypeError):
            out[None].append(text)
    return out


def same_bytes(mine, theirs, ref):
    """Whether a linktrawl configuration wrote the reference's jsonl (texts
    included) byte for byte; else the list lines whose bytes differ, those
    the reference wrote nothing for apart."""
    if mine == theirs:
        return f"the bytes of {ref}'s"
    a, b = by_line(mine), by_line(theirs)
    off = sorted((k for k in set(a) | set(b) if a.get(k) != b.get(k)), key=lambda k: (k is None, k or 0))
    empty = [k for k in off if not b.get(k)]
    return (f"{len(off)} list lines written otherwise than {ref}'s ({len(empty)} of them {ref} wrote nothing for:"
            f" {' '.join(map(str, empty[:5]))}); the others: {' '.join(map(str, [k for k in off if b.get(k)][:10]))}")


def verdict(c):
    if c is None:
        return "no reference"
    if not c["pages_off"]:
        return f"exact ({c['links']} links, {c['pages']} pages)"
    return (f"missing {c['missing']}, extra {c['extra']} of {c['links']} links; {c['pages_off']} of {c['pages']}"
            f" pages differ ({c['empty']} without links, {c['order_off']} in order only)")


def run_tool(tool, corpus, work, a, keep_pids):
    os.makedirs(work)
    listing, out_path, err_path = (os.path.join(work, n) for n in ("list.txt", "out.jsonl", "err.txt"))
    with open(listing, "w") as f:
        f.writelines(u + "\n" for u in corpus.urls)
    env = dict(os.environ, TMPDIR=os.path.join(work, "tmp"), CRAWLEE_STORAGE_DIR=os.path.join(work, "storage"))
    for var, sub in (("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config")):
        env[var] = os.path.join(work, sub)
    os.makedirs(env["TMPDIR"])
    argv = tool.argv(listing, out_path, work)
    burning = burners() if a.busy else []
    keep = set(keep_pids) | {b.pid for b in burning}
    try:
        load = os.getloadavg()[0]
        cpu0, busy0, self0, servers0 = children_cpu(), machine_busy(), self_cpu(), process_cpu(keep_pids)
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            t0 = time.time()
            # A peer writes its links itself; what it prints is told with its errors.
            proc = subprocess.Popen(argv, stdout=out if tool.stdout_is_output else err, stderr=err,
                                    stdin=subprocess.DEVNULL, env=env, cwd=work, start_new_session=True)
            sampler = bench.Sampler(proc.pid, period=0.2)
            sampler.start()
            limit, code = a.limit_for(len(corpus.urls)), None
            try:
                while proc.poll() is None:
                    time.sleep(0.2)
                    # The machine is shared: a run past the memory cap or the time limit goes at once.
                    over = sampler.peak_rss > a.rss_cap * 1024
                    if over or time.time() - t0 > limit:
                        code = f"killed at {bench.mib(sampler.peak_rss):.0f} MiB" if over else "killed at the limit"
                        os.killpg(proc.pid, signal.SIGKILL)
                        proc.wait()
            except BaseException:
                os.killpg(proc.pid, signal.SIGKILL)
                raise
            code = code or proc.returncode
            wall = time.time() - t0
            sampler.done.set()
            sampler.join()
        left = len(bench.end_group(proc.pid)) + reap_leftovers(keep)
        cpu = children_cpu() - cpu0
        # Over the run and the reaping of what it left, whose CPU counts as the tool's.
        others = (machine_busy() - busy0) - cpu - (self_cpu() - self0) - (process_cpu(keep_pids) - servers0)
        window = time.time() - t0
    finally:
        for b in burning:
            b.kill()
            b.wait()
    with open(err_path, "rb") as f:
        errors = f.read().decode(errors="replace").splitlines()
    return {"wall": wall, "cpu": cpu, "rss": sampler.peak_rss, "pss": sampler.peak_pss, "code": code,
            "load": load, "others": max(others, 0.0) / window, "left": left, "stderr": errors,
            "out": out_path, "procs": sampler.peak_procs}


# ---- the bench ---------------------------------------------------------------

def span(values, fmt):
    lo, hi = min(values), max(values)
    return fmt.format(lo) if fmt.format(lo) == fmt.format(hi) else fmt.format(lo) + "-" + fmt.format(hi)


def bench_corpus(corpus, tools, order, a, top):
    print(f"== {corpus.label}: {len(corpus.urls)} pages, {a.jobs} at once"
          f"{', two CPU burners beside each run' if a.busy else ''}", flush=True)
    rows = collections.OrderedDict((t, []) for t in order)
    reference = ref = ref_bytes = None
    if corpus.reference_from_run:
        ref = a.reference or next((t for t in order if t not in PEER_NAMES), None)
        if ref in order:
            order = [ref] + [t for t in order if t != ref]  # its first run gives the others their reference
            print(f"   reference: the links of {ref}'s first run")
        else:
            print("   reference: none (its linktrawl configuration does not run): the links are not compared")
    for rep in range(a.repeat):
        turn = order[rep % len(order):] + order[:rep % len(order)]
        for label in turn:
            tool = tools[label]
            corpus.before_run()
            work = os.path.join(top, corpus.label.replace(" ", "-"), f"{label}-{rep + 1}")
            r = run_tool(tool, corpus, work, a, corpus.server_pids())
            got, strays = read_output(r["out"], corpus.urls, tool.rules)
            if corpus.reference_from_run:
                if reference is None and label == ref and isinstance(r["code"], int):
                    # Not that of a run that was killed; its pages without links are compared too.
                    reference = {line: got.get(line, []) for line in range(1, len(corpus.urls) + 1)}
                    with open(r["out"], "rb") as f:
                        ref_bytes = f.read()
                want = reference
                if ref_bytes is not None and label not in PEER_NAMES and label != ref:
                    with open(r["out"], "rb") as f:
                        r["bytes"] = same_bytes(f.read(), ref_bytes, ref)
            else:
                want = corpus.expected(tool.rules)
            r["compare"] = compare(got, want) if want is not None else None
            r["strays"] = strays
            rows[label].append(r)
            print_run(corpus, label, rep, r, corpus.stats())
            if not a.keep:
                shutil.rmtree(work, ignore_errors=True)
    print_table(corpus, rows)


def print_run(corpus, label, rep, r, stats):
    n = len(corpus.urls)
    print(f"   {label:18} #{rep + 1}: {r['wall']:7.1f} s {n / r['wall']:7.2f} pages/s  CPU {r['cpu']:7.1f} s"
          f" ({1000 * r['cpu'] / n:6.1f} ms/page)  RSS {bench.mib(r['rss']):6.0f} MiB  PSS {bench.mib(r['pss']):6.0f} MiB"
          f"  exit {r['code']}  load {r['load']:.2f}, others {r['others']:.2f} cores", flush=True)
    print(f"   {'':18}     links: {verdict(r['compare'])}"
          + (f"; {r['strays']} output lines not of the list" if r["strays"] else "")
          + (f"; {r['left']} processes outlived it (killed)" if r["left"] else ""))
    if r.get("bytes"):
        print(f"   {'':18}     output: {r['bytes']}")
    if stats:
        print(f"   {'':18}     requests: " + ", ".join(f"{k} {v}" for k, v in sorted(stats.items()) if v))
    if r["stderr"]:
        print(f"   {'':18}     stderr: {len(r['stderr'])} lines, e.g. {r['stderr'][0][:160]}")


def print_table(corpus, rows):
    n = len(corpus.urls)
    head = ["tool", "runs", "wall s", "pages/s", "CPU s", "CPU ms/page", "RSS MiB", "PSS MiB", "load", "others",
            "exit", "links"]
    table = [head]
    for label, rs in rows.items():
        if not rs:
            continue
        verdicts = sorted({verdict(r["compare"]) for r in rs})
        table.append([label, str(len(rs)), span([r["wall"] for r in rs], "{:.1f}"),
                      span([n / r["wall"] for r in rs], "{:.2f}"), span([r["cpu"] for r in rs], "{:.1f}"),
                      span([1000 * r["cpu"] / n for r in rs], "{:.1f}"),
                      span([bench.mib(r["rss"]) for r in rs], "{:.0f}"), span([bench.mib(r["pss"]) for r in rs], "{:.0f}"),
                      span([r["load"] for r in rs], "{:.2f}"), span([r["others"] for r in rs], "{:.2f}"),
                      "/".join(sorted({str(r["code"]) for r in rs})), " | ".join(verdicts)])
    widths = [max(len(row[i]) for row in table) for i in range(len(head) - 1)]
    print()
    print(f"{corpus.label}, {n} pages: min-max over the runs")
    for row in table:
        print("  ".join(c.rjust(w) if i else c.ljust(w) for i, (c, w) in enumerate(zip(row, widths))) + "  " + row[-1])
    print("CPU: the tool's whole process tree; RSS, PSS: the peak of their sums over it; load: 1-minute load average"
          " at the start;\nothers: CPU the rest of the machine used during the run (not the tool, its servers or"
          " this script), in cores.\n", flush=True)


def parse_args():
    ap = argparse.ArgumentParser(description="linktrawl beside Scrapy, crawlee and puppeteer on local corpora")
    ap.add_argument("linktrawl", nargs="?", default="/work/main/build/bin/linktrawl")
    ap.add_argument("--corpus", action="append", choices=("docs", "heavy", "shape", "sim"),
                    help="repeatable (default docs)")
    ap.add_argument("--pages", type=int, help="pages of each corpus (docs 3200, heavy 48, shape 300, sim 200)")
    ap.add_argument("--jobs", type=int, default=8, help="pages at once, for every tool")
    ap.add_argument("--tools", default="linktrawl," + ",".join(PEER_NAMES),
                    help="linktrawl (all --lt configurations) and peers, separated by commas")
    ap.add_argument("--lt", action="append", default=[], metavar="LABEL=OPTIONS",
                    help="a linktrawl configuration, e.g. 'auto=--render auto' (repeatable)")
    ap.add_argument("--reference", help="docs: the --lt label whose first run is the reference (default the first)")
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--busy", action="store_true", help="two CPU burners beside every run")
    ap.add_argument("--docs", default="/usr/share/doc/git-doc")
    ap.add_argument("--docs-files", type=int, default=DOCS_PAGES, help="docs: the folder's pages taken, each asked with queries")
    ap.add_argument("--docs-latency", default="0,0.5", help="docs: seconds of latency, one corpus each")
    ap.add_argument("--latency", type=float, default=0.5, help="heavy and shape: seconds of every response")
    ap.add_argument("--hang", type=float, default=120.0, help="heavy: seconds the pixel and the long poll are held")
    ap.add_argument("--seed", type=int, default=1, help="shape and sim")
    ap.add_argument("--timeout", type=float, default=30, help="seconds a page may take, for every tool")
    ap.add_argument("--retries", type=int, default=2, help="tries again after a failed load, for every tool")
    ap.add_argument("--limit", type=float, help="seconds before a run is killed (default 300 + 1 a page)")
    ap.add_argument("--rss-cap", type=float, default=12288, help="MiB of summed RSS at which a run is killed")
    ap.add_argument("--user-agent", default=USER_AGENT)
    ap.add_argument("--crawlee-wait", default="load", help="crawlee-puppeteer: page.goto's waitUntil")
    ap.add_argument("--puppeteer-wait", default="networkidle2", help="puppeteer: page.goto's waitUntil")
    ap.add_argument("--no-block", action="store_true", help="crawlee-puppeteer: no blockRequests")
    ap.add_argument("--own-contexts", action="store_true", help="puppeteer: a browser context for each tab")
    ap.add_argument("--chromium", default="/usr/bin/chromium")
    ap.add_argument("--node", default="node")
    ap.add_argument("--python", default="/usr/bin/python3", help="the Python that imports Debian's Scrapy")
    ap.add_argument("--keep", action="store_true", help="keep the run folders")
    argv, i = sys.argv[1:], 0
    while i < len(argv) - 1:
        if argv[i] == "--lt":  # its value holds options that would read as this script's
            argv[i:i + 2] = ["--lt=" + argv[i + 1]]
        i += 1
    a = ap.parse_args(argv)
    a.lt_configs = []
    for item in a.lt or ["linktrawl="]:
        label, sep, options = item.partition("=")
        if not sep or not label or label in PEER_NAMES or label in dict(a.lt_configs):
            sys.exit(f"--lt {item!r}: LABEL=OPTIONS with a label of its own")
        a.lt_configs.append((label, options.split()))
    a.limit_for = lambda pages: a.limit or 300 + pages
    return a


def main():
    a = parse_args()
    linktrawl = os.path.abspath(a.linktrawl)
    names = []
    for name in filter(None, a.tools.split(",")):
        if name == "linktrawl":
            names += [label for label, _ in a.lt_configs]
        elif name in PEER_NAMES or name in dict(a.lt_configs):
            names.append(name)
        else:
            sys.exit(f"unknown tool {name} (linktrawl, {', '.join(PEER_NAMES)} or an --lt label)")
    if any(n not in PEER_NAMES for n in names) and not os.access(linktrawl, os.X_OK):
        sys.exit(f"no linktrawl at {linktrawl}")
    if any(n in ("cheerio", "crawlee-puppeteer", "puppeteer") for n in names) \
            and not os.path.isdir(os.path.join(PEERS, "node_modules")):
        sys.exit("the Node peers are not installed: run bench/linktrawl/peers/setup.sh")
    corpora = []
    for kind in a.corpus or ["docs"]:
        if kind == "docs":
            corpora += [DocsCorpus(a.docs, a.pages or DOCS_PAGES * DOCS_QUERIES, float(x), a.docs_files)
                        for x in a.docs_latency.split(",") if x]
        elif kind == "heavy":
            corpora.append(HeavyCorpus(a.pages or 48, a.latency, a.hang))
        elif kind == "shape":
            corpora.append(ShapeCorpus(a.seed, a.pages or 300, a.latency))
        else:
            corpora.append(SimCorpus(a.seed, a.pages or 200))

    become_subreaper()
    top = tempfile.mkdtemp(prefix="lt-peers-")
    source = linktrawl
    if any(n not in PEER_NAMES for n in names):
        # A build folder's binary may be relinked, or be missing a moment, while
        # the bench runs: every run uses the copy taken now.
        linktrawl = os.path.join(top, "linktrawl")
        shutil.copy2(source, linktrawl)
        version = subprocess.run([linktrawl, "--version"], capture_output=True, text=True).stdout.strip()
        built = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(os.stat(source).st_mtime))
        print(f"{version or 'linktrawl'}, built {built}, copied from {source}")
    tools = make_tools(a, linktrawl)
    print(f"linktrawl: {source}; configurations: "
          + "; ".join(f"{label} [{' '.join(o) or 'no options'}]" for label, o in a.lt_configs))
    print(f"tools: {', '.join(names)}; {a.jobs} pages at once; --timeout {a.timeout:g}, --retries {a.retries};"
          f" repeats {a.repeat}; runs in {top}")
    print(f"cores: {os.cpu_count()}, load at start: {' '.join(f'{x:.2f}' for x in os.getloadavg())}\n", flush=True)
    try:
        for corpus in corpora:
            corpus.open()
            try:
                bench_corpus(corpus, tools, names, a, top)
            finally:
                corpus.close()
    finally:
        if not a.keep:
            shutil.rmtree(top, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
