#!/usr/bin/env python3
"""Serves the pages of shape_site.py on 127.0.0.1 from one HTTP/1.1 server,
every response held --latency seconds, requests in flight side by side.

    serve_shape.py --seed 1 --pages 300 [--latency 0.2]

Prints the port on the first line of standard output, then serves until
SIGTERM or SIGINT. /__stats answers at once with the requests by kind
(document, data, css, other); /__reset zeroes them.
"""
import argparse
import json
import os
import signal
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler

from page_server import PageServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shape_site  # noqa: E402

KINDS = ("document", "data", "css", "other")


class Stats:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.kinds = dict.fromkeys(KINDS, 0)
            self.first = self.last = None

    def record(self, kind, at):
        with self.lock:
            self.kinds[kind] += 1
            self.first = at if self.first is None else min(self.first, at)
            self.last = at if self.last is None else max(self.last, at)

    def snapshot(self):
        with self.lock:
            total = sum(self.kinds.values())
            return {"requests": total, "other_requests": total - self.kinds["document"], "first": self.first,
                    "last": self.last, "kinds": dict(self.kinds)}


def route(site, base, target):
    """(kind, status, body, content type) for a request target (path and query)."""
    parts = urllib.parse.urlsplit(target)
    n = site.number(parts.path, urllib.parse.parse_qs(parts.query))
    if parts.path == "/api/more" and n:
        return "data", 200, site.more_json(n, base), "application/json"
    if n and site.path(n) == target:
        return "document", 200, site.html(n, base), "text/html; charset=utf-8"
    if parts.path == "/static/site.css":
        return "css", 200, shape_site.CSS, "text/css"
    return "other", 404, b"<!DOCTYPE html><title>Not here</title>", "text/html; charset=utf-8"


def make_handler(site, base, latency, stats):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # Headers and body are two writes: without it the second waits for
        # the client's delayed ACK, 40 ms an answer.
        disable_nagle_algorithm = True

        def log_message(self, *args):
            pass

        def send(self, code, body, ctype, cacheable=False):
            self.send_response(code)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "public, max-age=3600" if cacheable else "no-store")
            self.end_headers()
            if self.command != "HEAD":
                try:
                    self.wfile.write(body)
                except (BrokenPipeError, ConnectionResetError):
                    self.close_connection = True

        def do_HEAD(self):
            self.do_GET()

        def do_GET(self):
            path = urllib.parse.urlsplit(self.path).path
            if path == "/__stats":
                return self.send(200, json.dumps(stats.snapshot()).encode(), "application/json")
            if path == "/__reset":
                stats.reset()
                return self.send(200, b"{}", "application/json")
            kind, code, body, ctype = route(site, base[0], self.path)
            stats.record(kind, time.time())
            if latency > 0:
                time.sleep(latency)
            self.send(code, body, ctype, kind == "css")

    return Handler


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--pages", type=int, required=True)
    ap.add_argument("--latency", type=float, default=0.2, help="seconds every response is held")
    a = ap.parse_args()
    site, base, stats = shape_site.Site(a.seed, a.pages), [None], Stats()
    server = PageServer(("127.0.0.1", 0), make_handler(site, base, a.latency, stats))
    base[0] = f"http://127.0.0.1:{server.server_address[1]}"
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
