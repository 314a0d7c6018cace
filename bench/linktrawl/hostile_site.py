#!/usr/bin/env python3
"""A site that breaks the rules, beside good pages, on 127.0.0.1.

    hostile_site.py [--good 20] [--seed 1]

Prints one line of JSON on standard output, {"main": PORT, "robots_drip":
PORT, "robots_huge": PORT}, then serves until SIGTERM or SIGINT. Every
site serves /good/N.html (N below --good): seeded pages of links whose
output good_links() gives. The main site also serves, under /bad/:

    gzip-bomb     2.6 MB on the wire, 2.5 GiB of HTML inflated
    endless       a body of links that never ends, as fast as it goes
    drip          a byte every 0.2 s, for ever
    stall         its headers and 1 KB of body, then nothing
    chunks        chunked encoding that breaks in its second chunk
    loop/N        a redirect to loop/N+1, for ever
    headers       4 MB of headers
    nested        200,000 nested elements, a link deep inside and one after
    attrs         one element of 100,000 attributes, and links

and /big.html, a page of 150,000 links (big_links()),
/sitemap-bomb.xml.gz (a gzipped sitemap of 1 GiB inflated),
/sitemap-laughs.xml (billion laughs), /sitemap-loop.xml (an index that
names itself and /sitemap-loop-2.xml, which names it back) and
/sitemap-good.xml (the good pages). The robots_drip site's robots.txt
drips a byte a second for ever; the robots_huge site's is 40 MiB of
comments whose last lines disallow all, and /robots.txt of the main site
allows all.
"""
import argparse
import json
import os
import random
import signal
import struct
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler

from page_server import PageServer

NESTED = 200000
ATTRIBUTES = 100000
BOMB_MIB = 2560


def good_page(n, seed, good):
    """The HTML of /good/N.html and the (link path, text) pairs it shows."""
    rnd = random.Random(seed * 7919 + n)
    links = [(f"/good/{rnd.randrange(good)}.html", f"page {rnd.randrange(1000)} of {n}")
             for _ in range(rnd.randrange(3, 12))]
    body = "".join(f"<li><a href='{path}'>{text}</a>\n" for path, text in links)
    return f"<!DOCTYPE html><meta charset=utf-8><title>good {n}</title><ul>{body}</ul>", links


def good_links(n, seed, good):
    """The links linktrawl writes for /good/N.html: each once, in order."""
    seen, out = set(), []
    for path, text in good_page(n, seed, good)[1]:
        if path not in seen:
            seen.add(path)
            out.append((path, text))
    return out


def nested_page():
    return ("<!DOCTYPE html><body>" + "<div>" * NESTED + "<a href='/deep'>deep</a>" + "</div>" * NESTED
            + "<a href='/after-nested'>after</a>")


def attrs_page():
    attrs = " ".join(f"data-a{i}='{i}'" for i in range(ATTRIBUTES))
    return f"<!DOCTYPE html><body><div {attrs}><a href='/in-attrs'>in</a></div><a href='/after-attrs'>after</a>"


def big_links():
    return [(f"/big/{i}", f"link {i}") for i in range(150000)]


def big_page():
    return "<!DOCTYPE html><meta charset=utf-8><ul>" + "".join(f"<li><a href='{p}'>{t}</a>\n" for p, t in big_links())


NESTED_LINKS = [("/deep", "deep"), ("/after-nested", "after")]
ATTRS_LINKS = [("/in-attrs", "in"), ("/after-attrs", "after")]


class Bodies:
    """What takes long to make, made once on first use."""

    def __init__(self):
        self.lock = threading.Lock()
        self.made = {}

    def get(self, name, make):
        with self.lock:
            if name not in self.made:
                self.made[name] = make()
            return self.made[name]


def gzip_of_spaces(head, mib):
    """A gzip stream of head and mib MiB of spaces, made without deflating
    them all: after a full flush every MiB of spaces deflates to the same
    bytes."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    first = c.compress(head.encode()) + c.flush(zlib.Z_FULL_FLUSH)
    block = b" " * (1 << 20)
    segment = c.compress(block) + c.flush(zlib.Z_FULL_FLUSH)
    assert c.compress(block) + c.flush(zlib.Z_FULL_FLUSH) == segment
    end = c.flush()
    crc = zlib.crc32(head.encode())
    for _ in range(mib):
        crc = zlib.crc32(block, crc)
    size = (len(head.encode()) + mib * len(block)) & 0xFFFFFFFF
    return (b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff" + first + segment * mib + end
            + struct.pack("<II", crc, size))


def laughs():
    ents = ['<!ENTITY lol0 "lol">'] + [f'<!ENTITY lol{i} "' + f"&lol{i - 1};" * 10 + '">' for i in range(1, 10)]
    return ('<?xml version="1.0"?><!DOCTYPE urlset [' + "".join(ents) + ']>'
            '<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9"><url><loc>&lol9;</loc></url></urlset>')


def make_handler(role, seed, good, bodies):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        disable_nagle_algorithm = True

        def log_message(self, *args):
            pass

        def handle(self):
            # A client that gives up on a page that never ends is no error here.
            try:
                super().handle()
            except (BrokenPipeError, ConnectionResetError):
                pass

        def send(self, body, ctype="text/html; charset=utf-8", status=200, extra=()):
            data = body if isinstance(body, bytes) else body.encode()
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(data)))
            for k, v in extra:
                self.send_header(k, v)
            self.end_headers()
            self.wfile.write(data)

        def raw(self, data):
            self.wfile.write(data)
            self.wfile.flush()

        def do_GET(self):
            self.route(self.path.split("?")[0])

        def route(self, path):
            base = f"http://127.0.0.1:{self.server.server_port}"
            if path.startswith("/good/") and path.endswith(".html"):
                try:
                    n = int(path[6:-5])
                except ValueError:
                    n = -1
                if 0 <= n < good:
                    return self.send(good_page(n, seed, good)[0])
            if path == "/big.html" and role == "main":
                return self.send(bodies.get("big", big_page))
            if path == "/robots.txt":
                return self.robots()
            if role != "main":
                return self.send("not here", status=404)
            if path == "/bad/gzip-bomb":
                data = bodies.get("bomb", lambda: gzip_of_spaces("<!DOCTYPE html><a href='/bomb'>b</a>", BOMB_MIB))
                return self.send(data, extra=[("Content-Encoding", "gzip")])
            if path == "/bad/endless":
                self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n")
                block = "".join(f"<a href='/e/{i}'>e{i}</a>" for i in range(2000)).encode()
                while True:
                    self.raw(block)
            if path == "/bad/drip":
                self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n<a href=/d>d</a>")
                while True:
                    time.sleep(0.2)
                    self.raw(b" ")
            if path == "/bad/stall":
                self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n"
                         + b"<a href=/s>s</a>" + b" " * 1000)
                time.sleep(3600)
                return
            if path == "/bad/chunks":
                self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n"
                         b"10\r\n<a href=/c>c</a>\r\nzz\r\nbroken\r\n0\r\n\r\n")
                self.close_connection = True
                return
            if path.startswith("/bad/loop/"):
                n = int(path[10:] or 0)
                self.send_response(302)
                self.send_header("Location", f"/bad/loop/{n + 1}")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if path == "/bad/headers":
                head = b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 16\r\n"
                line = b"X-Flood: " + b"f" * 1000 + b"\r\n"
                self.raw(head + line * 4000 + b"\r\n<a href=/h>h</a>")
                return
            if path == "/bad/nested":
                return self.send(bodies.get("nested", nested_page))
            if path == "/bad/attrs":
                return self.send(bodies.get("attrs", attrs_page))
            if path == "/sitemap-bomb.xml.gz":
                head = ('<?xml version="1.0"?><urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">'
                        f'<url><loc>{base}/good/0.html</loc></url>')
                data = bodies.get("sitemap-bomb", lambda: gzip_of_spaces(head, 1024))
                return self.send(data, ctype="application/gzip")
            if path == "/sitemap-laughs.xml":
                return self.send(laughs(), ctype="application/xml")
            if path in ("/sitemap-loop.xml", "/sitemap-loop-2.xml"):
                other = "/sitemap-loop-2.xml" if path == "/sitemap-loop.xml" else "/sitemap-loop.xml"
                return self.send('<?xml version="1.0"?><sitemapindex xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">'
                                 f"<sitemap><loc>{base}{path}</loc></sitemap><sitemap><loc>{base}{other}</loc></sitemap>"
                                 f"<sitemap><loc>{base}/sitemap-good.xml</loc></sitemap></sitemapindex>",
                                 ctype="application/xml")
            if path == "/sitemap-good.xml":
                urls = "".join(f"<url><loc>{base}/good/{n}.html</loc></url>" for n in range(good))
                return self.send('<?xml version="1.0"?><urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">'
                                 + urls + "</urlset>", ctype="application/xml")
            return self.send("<p>not here</p>", status=404)

        def robots(self):
            if role == "main":
                return self.send("User-agent: *\nAllow: /\n", ctype="text/plain")
            if role == "robots_drip":
                self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\nUser-agent: *\n")
                while True:
                    time.sleep(1)
                    self.raw(b"#")
            data = bodies.get("robots-huge", lambda: ("# padding line of a robots.txt that is far too long\n"
                                                      * (40 * 1024 * 1024 // 52) + "User-agent: *\nDisallow: /\n"))
            return self.send(data, ctype="text/plain")

    return Handler


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--good", type=int, default=20)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    bodies = Bodies()
    servers = {}
    for role in ("main", "robots_drip", "robots_huge"):
        servers[role] = PageServer(("127.0.0.1", 0), make_handler(role, a.seed, a.good, bodies))
    for s in servers.values():
        threading.Thread(target=s.serve_forever, daemon=True).start()
    print(json.dumps({role: s.server_port for role, s in servers.items()}), flush=True)
    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.set())
    stop.wait()
    os._exit(0)


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    main()
