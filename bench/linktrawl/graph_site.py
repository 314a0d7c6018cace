#!/usr/bin/python3
"""A seeded web of N pages over five host names, served by one threaded
HTTP/1.1 server (kept alive) on 127.0.0.1, for crawl_bench.py; the Host
header picks the site, and linktrawl reaches every name with --resolve.

Page n lives on site n % 3 (a.example, b.example, c.org) as its local page
n // 3. A site's local pages form a tree of --branching children a page
(local 0 is the site's home, "/"), so that depth d reaches the tree's first
levels; a quarter of a.example's pages are on www.a.example, the same site.
The last pages of each site are chains of --chain pages hung from the tree,
longer than any depth a bench uses. Beside the tree a page links to its
parent (a cycle), sometimes itself, pages of its site and of the other
sites (out of scope for its seed), d.net (out of scope for every seed), a
page that redirects, a missing page (404 with a menu), mailto:, javascript:
and ftp: addresses, and spells some targets again otherwise: scheme and host
in capitals, ":80" (when the server is on port 80), a fragment, %7E for ~.
a.example's local page 1 (n = 3) links to thousands of pages.

Some leaf pages redirect (301, 302, 303, 307, 308; one or two hops): to
their parent or their site's home (read before), to another page of the
site or of the other host of a.example, or to d.net. Every host has a
robots.txt with Allow, Disallow and wildcards, and a sitemap index with a
plain and a gzipped child.

Everything a page is comes from (seed, host, number); pages are also given
as data (Graph.answer) for the oracle, so that it reads what the server
sends without a socket.

    bench/linktrawl/graph_site.py [--pages 20000] [--seed 1] [--port 0]
serves until Ctrl-C after printing the --resolve options and its own
pages/s.
"""
import argparse
import gzip
import hashlib
import html
import http.client
import http.server
import random
import re
import socketserver
import sys
import threading
import time
from collections import Counter, namedtuple
from functools import lru_cache

SITES = ("a.example", "b.example", "c.org")  # n % 3; the seeds are their homes
WWW = "www.a.example"                         # a host of a.example's site
OUT = "d.net"                                 # out of scope for every seed
HOSTS = SITES + (WWW, OUT)
SITE_OF_HOST = {"a.example": 0, WWW: 0, "b.example": 1, "c.org": 2}

# A page as the server sends it: status, Location (redirects), links
# as (href, text, picture-only) in document order.
Answer = namedtuple("Answer", "status location links")
Link = namedtuple("Link", "href text picture")

ROBOTS = {
    # A group for another product that must not apply, then "*".
    "a.example": ["Disallow: /p/*7$", "Allow: /p/77$", "Disallow: /~u/", "Allow: /~u/1", "Disallow: /*?"],
    WWW: ["Disallow: /p/*3$", "Allow: /p/1*3$", "Disallow: /r/"],
    "b.example": ["Disallow: /p/1", "Allow: /p/1$", "Allow: /p/11", "Disallow: /missing/"],
    "c.org": ["Allow: /", "Disallow: /p/*5", "Allow: /p/*5$"],
    OUT: ["Disallow: /"],
}


def _draw(*key):
    """A number in [0, 1) from the key alone."""
    digest = hashlib.blake2b("|".join(map(str, key)).encode(), digest_size=8).digest()
    return int.from_bytes(digest, "big") / 2.0 ** 64


class Graph:
    def __init__(self, pages=20000, seed=1, port=80, branching=8, chain=12):
        if pages < 30:
            raise ValueError("at least 30 pages")
        self.pages, self.seed, self.port = pages, seed, port
        self.branching, self.chain = branching, chain
        self.port_part = "" if port == 80 else f":{port}"
        # Local pages per site, and how many of them the tree holds.
        self.local = [len(range(s, pages, 3)) for s in range(3)]
        self.tree = [max(4, int(count * 0.96)) for count in self.local]
        self.hub_links = min(3000, max(100, pages // 2))

    # ---- what a number is ---------------------------------------------------

    def number(self, site, local):
        return local * 3 + site

    def site_local(self, n):
        return n % 3, n // 3

    def is_leaf(self, n):
        site, i = self.site_local(n)
        return i < self.tree[site] and i * self.branching + 1 >= self.tree[site]

    def redirects(self, n):
        site, i = self.site_local(n)
        return i >= 4 and self.is_leaf(n) and _draw(self.seed, "redirect", n) < 0.05

    def host(self, n):
        site, i = self.site_local(n)
        if site == 0 and i > 1 and _draw(self.seed, "www", n) < 0.25:
            return WWW
        return SITES[site]

    def path(self, n):
        site, i = self.site_local(n)
        if i == 0:
            return "/"
        if self.redirects(n):
            return f"/r/{n}"
        return f"/~u/{n}" if n % 10 == 3 else f"/p/{n}"

    def address(self, n):
        return f"http://{self.host(n)}{self.port_part}{self.path(n)}"

    def seeds(self):
        """The list: each site's home, a home that redirects to a page its
        root links to, and the first home spelled otherwise (a repeat)."""
        home = [f"http://{s}{self.port_part}/" for s in SITES]
        upper = f"HTTP://A.EXAMPLE{':80' if self.port == 80 else self.port_part}/#top"
        return home + [f"http://a.example{self.port_part}/go", upper]

    def random_page(self, rng, site):
        """A page of the site's tree: the chains are reached from their
        head alone."""
        return self.number(site, rng.randrange(self.tree[site]))

    # ---- pages --------------------------------------------------------------

    def answer(self, host, target):
        """What the server answers for host and target (path and query)."""
        return self._answer(host.lower().split(":")[0], target)

    @lru_cache(maxsize=65536)
    def _answer(self, host, target):
        path = target.split("?")[0]
        path = re.sub("%7[eE]", "~", path)
        if host not in HOSTS:
            return self._missing(host)
        if host == OUT:
            m = re.fullmatch(r"/p/(\d+)", path)
            return self._outside(int(m.group(1))) if m else self._missing(host)
        site = SITE_OF_HOST[host]
        if path == "/go" and host == SITES[0]:
            return Answer(302, self.address(self.number(0, 2)), [])
        if path == "/":
            return self._page(self.number(site, 0)) if host == SITES[site] else self._missing(host)
        m = re.fullmatch(r"/(p|~u|r|rr)/(\d+)", path)
        if not m:
            return self._missing(host)
        n = int(m.group(2))
        if n >= self.pages or n % 3 != site or self.host(n) != host:
            return self._missing(host)
        if m.group(1) == "rr" and self.redirects(n):
            return self._second_hop(n)
        if path != self.path(n):
            return self._missing(host)
        return self._redirect(n) if self.redirects(n) else self._page(n)

    def _missing(self, host):
        site = SITES[SITE_OF_HOST[host]] if host in SITE_OF_HOST else OUT
        home = f"http://{site}{self.port_part}/" if site != OUT else f"http://{OUT}/p/0"
        return Answer(404, None, [Link(home, "home", False)])

    def _redirect(self, n):
        rng = random.Random(f"{self.seed}|redirect|{n}")
        site, i = self.site_local(n)
        kind = rng.randrange(6)
        status = (301, 302, 303, 307, 308)[rng.randrange(5)]
        if kind == 0:
            target = self.number(site, (i - 1) // self.branching)  # the parent: read before
        elif kind == 1:
            target = self.number(site, 0)                         # the home: read before
        elif kind == 2:
            target = self._normal_page(rng, site)
        elif kind == 3:
            return Answer(status, f"/rr/{n}", [])                 # two hops
        elif kind == 4:
            target = self._normal_page(rng, site)
            if site == 0:  # to the other host of the site
                while self.host(target) == self.host(n):
                    target = self._normal_page(rng, site)
        else:
            return Answer(status, f"http://{OUT}{self.port_part}/p/{n}", [])
        return Answer(status, self._location(n, target, rng), [])

    def _second_hop(self, n):
        rng = random.Random(f"{self.seed}|hop|{n}")
        target = self._normal_page(rng, n % 3)
        return Answer(301, self._location(n, target, rng), [])

    def _location(self, n, target, rng):
        if self.host(target) == self.host(n) and rng.random() < 0.5:
            return self.path(target)
        return self.address(target)

    def _normal_page(self, rng, site):
        while True:
            m = self.random_page(rng, site)
            if not self.redirects(m):
                return m

    def _outside(self, k):
        rng = random.Random(f"{self.seed}|{OUT}|{k}")
        links = [Link(f"http://{OUT}{self.port_part}/p/{rng.randrange(self.pages)}", "elsewhere", False)
                 for _ in range(3)]
        m = self.random_page(rng, rng.randrange(3))
        links.append(Link(self.address(m), f"back {m}", False))
        return Answer(200, None, links)

    def _page(self, n):
        rng = random.Random(f"{self.seed}|{self.host(n)}|{n}")
        site, i = self.site_local(n)
        host = self.host(n)
        targets = []  # (number, text)
        if i < self.tree[site]:
            first = i * self.branching + 1
            targets += [(self.number(site, c), None) for c in range(first, min(first + self.branching, self.tree[site]))]
            chains = (self.local[site] - self.tree[site] + self.chain - 1) // self.chain
            for k in range(chains):
                if (k * 37 + 5) % self.tree[site] == i:
                    targets.append((self.number(site, self.tree[site] + k * self.chain), "chain"))
        else:
            j = i - self.tree[site]
            if (j + 1) % self.chain and i + 1 < self.local[site]:
                targets.append((self.number(site, i + 1), "next"))
            targets.append((self.number(site, i - j % self.chain), "chain head"))
        if i > 0:
            targets.append((self.number(site, (i - 1) // self.branching), "up"))
        if rng.random() < 0.2:
            targets.append((n, "self"))
        targets += [(self.random_page(rng, site), None) for _ in range(2)]
        targets.append((self.random_page(rng, (site + 1 + rng.randrange(2)) % 3), "other site"))
        if rng.random() < 0.15:
            targets.append((self._redirecting(rng, site), "moved"))
        if n == self.number(0, 1):
            targets += [(self.random_page(rng, rng.randrange(3)), None) for _ in range(self.hub_links)]

        links = [Link(self._href(host, m, rng), text or f"p{m}", False) for m, text in targets]
        for _ in range(rng.choice((0, 0, 1, 2))):
            links.insert(rng.randrange(len(links) + 1), self._respelled(host, rng.choice(targets)[0], rng))
        extras = []
        if rng.random() < 0.25:
            extras.append(Link(f"http://{OUT}{self.port_part}/p/{rng.randrange(self.pages)}", "out", False))
        if rng.random() < 0.1:
            extras.append(Link(f"https://{OUT}/p/{n}", "secure out", False))
        if rng.random() < 0.1:
            extras.append(Link(rng.choice(("mailto:x@a.example", "javascript:void(0)", f"ftp://{OUT}/f{n}")),
                               "not http", False))
        if rng.random() < 0.05 and host in SITES:
            extras.append(Link(f"/missing/{n}", "gone", False))
        if rng.random() < 0.1:
            extras.append(Link(links[0].href, "again", False))  # the same href twice
        for link in extras:
            links.insert(rng.randrange(len(links) + 1), link)
        return Answer(200, None, links)

    def _redirecting(self, rng, site):
        for _ in range(50):
            m = self.random_page(rng, site)
            if self.redirects(m):
                return m
        return self.random_page(rng, site)

    def _href(self, host, m, rng):
        if self.host(m) == host and rng.random() < 0.4:
            return self.path(m)
        return self.address(m)

    def _respelled(self, host, m, rng):
        """The same page once more, spelled otherwise."""
        kinds = ["case", "fragment"]
        if self.port == 80:
            kinds.append("port")
        if "/~u/" in self.path(m):
            kinds.append("tilde")
        kind = rng.choice(kinds)
        address = self.address(m)
        if kind == "case":
            address = "HTTP://" + self.host(m).upper() + self.port_part + self.path(m)
        elif kind == "port":
            address = f"http://{self.host(m)}:80{self.path(m)}"
        elif kind == "fragment":
            address += f"#s{rng.randrange(3)}"
        else:
            address = address.replace("/~u/", "/%7Eu/")
        text = f"p{m}  again\n {kind}" if rng.random() < 0.5 else ""
        return Link(address, text, not text)

    # ---- robots.txt and sitemaps --------------------------------------------

    def robots(self, host):
        lines = ["User-agent: otherbot", "Disallow: /", "", "User-agent: *"] + ROBOTS[host]
        lines.append(f"Sitemap: http://{host}{self.port_part}/sitemap.xml")
        return "\n".join(lines) + "\n"

    def sitemap_pages(self, host, deep):
        """This host's pages a sitemap lists: one tree page in five, or
        (deep) the chains, most beyond any depth."""
        if host not in SITE_OF_HOST:
            return []
        site = SITE_OF_HOST[host]
        locals_ = range(self.tree[site], self.local[site]) if deep else range(0, self.tree[site], 5)
        return [self.address(self.number(site, i)) for i in locals_ if self.host(self.number(site, i)) == host]

    def sitemap(self, host, name):
        base = f"http://{host}{self.port_part}"
        if name == "sitemap.xml":
            return ('<?xml version="1.0" encoding="UTF-8"?>\n'
                    '<sitemapindex xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">\n'
                    f"<sitemap><loc>{base}/sitemap-pages.xml</loc></sitemap>\n"
                    f"<sitemap><loc>{base}/sitemap-deep.xml.gz</loc></sitemap>\n"
                    "</sitemapindex>\n").encode()
        urls = self.sitemap_pages(host, deep=name == "sitemap-deep.xml.gz")
        body = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">\n'
                + "".join(f"<url><loc>{html.escape(u)}</loc></url>\n" for u in urls)
                + "</urlset>\n").encode()
        return gzip.compress(body, mtime=0) if name.endswith(".gz") else body


def render(answer):
    """The HTML of a page: one anchor a line, in order."""
    rows = []
    for link in answer.links:
        inner = '<img src="/i.png" alt="">' if link.picture else html.escape(link.text)
        rows.append(f'<li><a href="{html.escape(link.href)}">{inner}</a></li>')
    return ("<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>page</title></head>\n"
            "<body><ul>\n" + "\n".join(rows) + "\n</ul></body></html>\n").encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive
    # Headers and body go in separate writes: Nagle's wait for the peer's
    # delayed ACK would cost 40 ms a page.
    disable_nagle_algorithm = True

    def do_GET(self):
        host = (self.headers.get("Host") or "").split(":")[0].lower()
        self.server.seen[(host, self.path)] += 1
        if self.server.latency:
            time.sleep(self.server.latency)
        graph = self.server.graph
        name = self.path.lstrip("/")
        if self.path == "/robots.txt" and host in HOSTS:
            self._send(200, "text/plain", graph.robots(host).encode())
        elif name in ("sitemap.xml", "sitemap-pages.xml", "sitemap-deep.xml.gz") and host in HOSTS:
            kind = "application/gzip" if name.endswith(".gz") else "application/xml"
            self._send(200, kind, graph.sitemap(host, name))
        elif self.path == "/i.png":
            self._send(404, "text/plain", b"")
        else:
            a = graph.answer(host, self.path)
            if a.location:
                self._send(a.status, "text/html", b"", a.location)
            else:
                self._send(a.status, "text/html; charset=utf-8", _rendered(graph, host, self.path, a))

    do_HEAD = do_GET

    def _send(self, status, kind, body, location=None):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        if location:
            self.send_header("Location", location)
        self.end_headers()
        if self.command != "HEAD":
            try:
                self.wfile.write(body)
            except OSError:
                self.close_connection = True

    def log_message(self, *args):
        pass

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except OSError:
            self.close_connection = True


_bodies = {}


def _rendered(graph, host, path, answer):
    key = (id(graph), host, path)
    body = _bodies.get(key)
    if body is None:
        body = _bodies[key] = render(answer)
        if len(_bodies) > 100000:
            _bodies.clear()
    return body


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 256

    def __init__(self, graph, port=0):
        super().__init__(("127.0.0.1", port), Handler)
        self.graph = graph
        self.seen = Counter()  # (host, path as asked) -> requests
        self.latency = 0.0     # seconds before each answer
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.shutdown()
        self.server_close()


def serve(pages, seed, port=80, branching=8, chain=12):
    """A started server on port, or on any free one when it is taken; the
    graph's addresses hold the port it got."""
    try:
        server = Server(None, port)
    except OSError:
        server = Server(None, 0)
    server.graph = Graph(pages, seed, server.server_address[1], branching, chain)
    return server.start()


def resolve_options(port):
    return [x for h in HOSTS for x in ("--resolve", f"{h}:{port}:127.0.0.1")]


def server_speed(server, seconds=2.0, clients=4):
    """Pages a second the server itself answers to clients that keep their
    connections alive, over the graph's tree pages."""
    graph, port = server.graph, server.server_address[1]
    counts = [0] * clients
    stop = time.time() + seconds

    def client(k):
        rng = random.Random(k)
        conns = {}
        while time.time() < stop:
            n = rng.randrange(graph.pages)
            host = graph.host(n)
            c = conns.get(host) or conns.setdefault(host, http.client.HTTPConnection("127.0.0.1", port, timeout=10))
            c.request("GET", graph.path(n), headers={"Host": host})
            c.getresponse().read()
            counts[k] += 1
        for c in conns.values():
            c.close()

    threads = [threading.Thread(target=client, args=(k,)) for k in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return sum(counts) / seconds


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--pages", type=int, default=20000)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--port", type=int, default=80, help="80 when free (default), else any; 0: any")
    p.add_argument("--branching", type=int, default=8)
    p.add_argument("--chain", type=int, default=12)
    a = p.parse_args()
    server = serve(a.pages, a.seed, a.port, a.branching, a.chain)
    port = server.server_address[1]
    print(f"serving {a.pages} pages (seed {a.seed}) on 127.0.0.1:{port}", flush=True)
    print(f"server alone: {server_speed(server):.0f} pages/s", flush=True)
    print(" ".join(resolve_options(port)))
    print("\n".join(server.graph.seeds()), flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        server.stop()


if __name__ == "__main__":
    sys.exit(main())
