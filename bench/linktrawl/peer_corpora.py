"""The corpora of peer_bench.py: each serves its pages on 127.0.0.1 and
gives, for a tool's link rules, the links each line must come to (the docs
corpus takes them from a reference run instead).

  DocsCorpus   pages of a documentation folder, each asked with several
               query strings (serve_docs.py)
  HeavyCorpus  forum pages from a site, a CDN and a third party (serve_heavy.py)
  ShapeCorpus  address shapes that add links by script on one page in three
               (serve_shape.py)
  SimCorpus    the seeded mix of sim_site.py (serve_sim.py), started anew for each run
"""
import collections
import json
import os
import subprocess
import sys
import urllib.request

import bench
import heavy_site
import shape_site
import sim_site

HERE = os.path.dirname(os.path.abspath(__file__))
DOCS_PAGES, DOCS_QUERIES = 320, 10


def _get_json(url):
    with urllib.request.urlopen(url, timeout=10) as r:
        return json.loads(r.read())


class Corpus:
    """One set of pages on its servers. expected() gives, for a tool's
    rules, {line: [links]} of the lines to compare, or None when the
    corpus takes its reference from a run (docs)."""
    reference_from_run = False

    def open(self):
        pass

    def before_run(self):
        pass

    def close(self):
        self.server.close()

    def server_pids(self):
        return [self.server.proc.pid]

    def stats(self):
        return None


class DocsCorpus(Corpus):
    reference_from_run = True

    def __init__(self, root, pages, latency, files=DOCS_PAGES):
        self.root, self.pages, self.latency, self.files = root, pages, latency, files
        self.label = f"docs {latency:g} s"

    def open(self):
        paths = bench.pick_pages(self.root, self.files)
        if not paths:
            sys.exit(f"no .html pages in {self.root}: run peers/setup.sh (git-doc), or give --docs DIR")
        self.server = bench.Server(self.root, self.latency)
        # The same document asked with another query string: its links stay the same.
        self.urls = []
        for i in range(self.pages):
            path = paths[i % len(paths)]
            self.urls.append(self.server.url(path) + ("&" if "?" in path else "?") + f"q={i // len(paths)}")

    def before_run(self):
        self.server.control("reset")

    def stats(self):
        s = self.server.control("stats")
        return {"requests": s["requests"]}


class HeavyCorpus(Corpus):
    def __init__(self, pages, latency, hang):
        self.pages, self.latency, self.hang = pages, latency, hang
        self.label = f"heavy {latency:g} s"

    def open(self):
        self.server = bench.HeavyServers(self.latency, self.hang)
        self.urls = self.server.page_urls(self.pages)

    def before_run(self):
        self.server.control("reset")

    def expected(self, rules):
        out = collections.defaultdict(list)
        for index, link in heavy_site.oracle(self.urls, rules):
            out[index + 1].append(link)
        return {line: out[line] for line in range(1, len(self.urls) + 1)}

    def stats(self):
        return self.server.control("stats")["kinds"]


class ShapeCorpus(Corpus):
    def __init__(self, seed, pages, latency):
        self.seed, self.pages, self.latency = seed, pages, latency
        self.label = f"shape {latency:g} s"
        self.site = shape_site.Site(seed, pages)

    def open(self):
        self.server = _Served([sys.executable, os.path.join(HERE, "serve_shape.py"), "--seed", str(self.seed),
                               "--pages", str(self.pages), "--latency", str(self.latency)])
        self.base = f"http://127.0.0.1:{self.server.first_line}"
        self.urls = [self.base + self.site.path(n) for n in range(1, self.pages + 1)]

    def before_run(self):
        _get_json(self.base + "/__reset")

    def expected(self, rules):
        out = collections.defaultdict(list)
        for index, link in self.site.oracle(self.base, rules):
            out[index + 1].append(link)
        return {line: out[line] for line in range(1, self.pages + 1)}

    def stats(self):
        return _get_json(self.base + "/__stats")["kinds"]


class SimCorpus(Corpus):
    """Started anew for each run: a transient 503 answers 503 to the first two GETs of a fresh server."""

    def __init__(self, seed, pages):
        self.seed, self.pages = seed, pages
        self.label = f"sim seed {seed}"
        self.mix = sim_site.Mix(seed, pages)
        self.server = None

    def before_run(self):
        if self.server:
            self.server.close()
        self.server = _Served([sys.executable, os.path.join(HERE, "serve_sim.py"), "--seed", str(self.seed),
                               "--pages", str(self.pages)])
        ports = json.loads(self.server.first_line)
        self.hosts = {name: f"http://127.0.0.1:{port}" for name, port in ports.items()}
        self.urls = [sim_site.page_url(self.hosts, self.mix.page(n)) for n in range(1, self.pages + 1)]

    def open(self):
        self.before_run()

    def close(self):
        if self.server:
            self.server.close()

    def expected(self, rules):
        out = {}
        for n in range(1, self.pages + 1):
            e = sim_site.expectation(self.mix, self.hosts, n, rules)
            if e["expect"] in (sim_site.READ, sim_site.READ_NAMED):
                out[n] = e["links"]
        return out

    def stats(self):
        return _get_json(self.hosts["s0"] + "/__stats")["kinds"]


class _Served:
    """A server script that prints its port(s) on its first line."""

    def __init__(self, argv):
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True)
        self.first_line = self.proc.stdout.readline().strip()

    close = bench.Server.close
