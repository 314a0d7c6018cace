#!/usr/bin/env python3
"""Serves the seeded pages of sim_site.py from five HTTP/1.1 servers on
127.0.0.1: three sites (s0, s1, s2), a CDN and a third party. Every answer
of a server is held by that server's latency (from the seed, 0.05-0.6 s),
requests in flight side by side, connections kept alive.

    serve_sim.py --seed 1 --pages 1000 [--weights kind=w,...] [--log FILE]

Prints {"s0": PORT, ..., "third": PORT} on the first line of standard
output, then serves until SIGTERM or SIGINT. /__stats on any port answers
at once with the requests by kind and server, and how many are held open
now (long polls, event streams, WebSockets, trackers).

Held requests end when their client goes away or the servers shut down;
the third party's pixel and tag script never answer. A transient-503 page
answers 503 to its first two GETs (HEADs do not count), so a fresh start of
the servers is a fresh site.
"""
import argparse
import base64
import hashlib
import json
import os
import select
import signal
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler

from page_server import PageServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import heavy_site  # noqa: E402
import sim_site  # noqa: E402

WS_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


class Stats:
    def __init__(self):
        self.lock = threading.Lock()
        self.kinds, self.servers = {}, {}
        self.open = {}  # kind -> requests held open now
        self.gets = {}  # page number -> GETs of its document

    def record(self, server, kind):
        with self.lock:
            self.kinds[kind] = self.kinds.get(kind, 0) + 1
            per = self.servers.setdefault(server, {})
            per[kind] = per.get(kind, 0) + 1

    def held(self, kind, delta):
        with self.lock:
            self.open[kind] = self.open.get(kind, 0) + delta

    def count_get(self, n):
        with self.lock:
            self.gets[n] = self.gets.get(n, 0) + 1
            return self.gets[n]

    def snapshot(self):
        with self.lock:
            return {"kinds": dict(self.kinds), "servers": {k: dict(v) for k, v in self.servers.items()},
                    "open": {k: v for k, v in self.open.items() if v}}


class Reply:
    def __init__(self, kind, status=200, body=b"", ctype="text/html; charset=utf-8", headers=(), mode=None):
        self.kind, self.status, self.body, self.ctype = kind, status, body, ctype
        self.headers, self.mode = list(headers), mode


def _int(query, key):
    try:
        return int(query.get(key, ["0"])[0])
    except ValueError:
        return 0


def route_site(name, mix, hosts, method, path, query, stats):
    n = sim_site.page_number(path)
    if n < 1 or n > mix.total or mix.page(n)["site"] != name:
        if path.startswith("/api/") or path in ("/events", "/ws"):
            return route_live(mix, hosts, path, query)
        return Reply("other", 404, b"<!DOCTYPE html><title>Not here</title>")
    p, kind = mix.page(n), mix.kind(n)
    if path == sim_site.page_path(n, kind):
        if kind == "redirect":
            status, hop = p["redirect"]
            to = f"/go/{n}" if hop else sim_site.final_path(n)
            return Reply("redirect", status, b"", headers=[("Location", to)])
        if kind == "no-content":
            return Reply("quiet", 204, None)
        if kind == "download":
            return Reply("quiet", 200, sim_site.download_body(n), "text/csv",
                         [("Content-Disposition", f'attachment; filename="links-{n}.csv"')])
        if kind == "pdf":
            return Reply("quiet", 200, sim_site.PDF, "application/pdf")
        if kind == "404-menu":
            return Reply("error", 404, sim_site.page_html(hosts, p, "Not found"))
        if kind == "500":
            return Reply("error", 500, sim_site.page_html(hosts, p, "Internal error"))
        if kind == "503":
            return Reply("error", 503, sim_site.page_html(hosts, p, "Down for maintenance"))
        if kind == "transient-503" and method == "GET" and stats.count_get(n) <= 2:
            retry = [("Retry-After", "1")] if p["retry_after"] else []
            return Reply("error", 503, b"<!DOCTYPE html><title>Busy</title><p>Try again.", headers=retry)
        if kind == "transient-503" and method == "HEAD" and stats.gets.get(n, 0) < 2:
            return Reply("error", 503, b"", headers=[("Retry-After", "1")] if p["retry_after"] else [])
        return Reply("document", 200, sim_site.page_html(hosts, p))
    if kind == "redirect" and path == f"/go/{n}":
        return Reply("redirect", 301, b"", headers=[("Location", sim_site.final_path(n))])
    if kind == "redirect" and path == sim_site.final_path(n):
        return Reply("document", 200, sim_site.page_html(hosts, p))
    return Reply("other", 404, b"<!DOCTYPE html><title>Not here</title>")


def route_live(mix, hosts, path, query):
    n = _int(query, "page")
    if path == "/api/links" and 1 <= n <= mix.total:
        p, block = mix.page(n), _int(query, "block")
        if 0 <= block < len(p.get("blocks", ())) and p["blocks"][block][0] == "fetch":
            return Reply("data", 200, sim_site.links_json(hosts, p, block), "application/json")
    if path == "/api/poll" or path.startswith("/api/poll/"):
        hold = _int(query, "hold") if query.get("mode") == ["again"] else None
        return Reply("poll", 200, b"{}", "application/json", mode=("hold", hold))
    if path == "/events":
        return Reply("sse", 200, None, "text/event-stream", mode=("sse", query.get("mode") == ["tick"]))
    if path == "/ws":
        return Reply("ws", 101, None, mode=("ws", query.get("mode") == ["tick"]))
    return Reply("other", 404, b"not found", "text/plain")


def route(name, mix, hosts, method, path, query, stats):
    if name in sim_site.SITES:
        return route_site(name, mix, hosts, method, path, query, stats)
    if name == "cdn":
        if path.startswith("/css/site-"):
            return Reply("css", 200, sim_site.site_css(path[10:11], hosts["cdn"]), "text/css")
        if path.startswith("/js/lib-"):
            return Reply("script", 200, sim_site.lib_js(path[8:9]), "text/javascript")
        if path.startswith("/img/") and path.endswith(".png"):
            return Reply("image", 200, heavy_site.image(path[5:]), "image/png")
        if path.startswith("/fonts/"):
            return Reply("font", 200, sim_site.FONT, "font/woff2")
    if name == "third" and path in ("/px.gif", "/t.js"):
        return Reply("tracker", 200, b"", "image/gif" if path == "/px.gif" else "text/javascript", mode=("hold", None))
    return Reply("other", 404, b"not found", "text/plain")


def make_handler(name, mix, hosts, delay, stats, closing, log):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # Headers and body are two writes: without it the second waits for
        # the client's delayed ACK, 40 ms an answer.
        disable_nagle_algorithm = True

        def log_message(self, *args):
            pass

        def head(self, r, length=None):
            self.send_response(r.status)
            if r.ctype:
                self.send_header("Content-Type", r.ctype)
            if length is not None:
                self.send_header("Content-Length", str(length))
            cacheable = r.kind in ("css", "script", "image", "font")
            self.send_header("Cache-Control", "public, max-age=3600" if cacheable else "no-store")
            # Polls, streams and data are read across origins too.
            self.send_header("Access-Control-Allow-Origin", "*")
            for k, v in r.headers:
                self.send_header(k, v)
            self.end_headers()

        def do_HEAD(self):
            self.do_GET()

        def do_GET(self):
            u = urllib.parse.urlsplit(self.path)
            if u.path == "/__stats":
                body = json.dumps(stats.snapshot()).encode()
                return self.head(Reply("control", 200, body, "application/json"), len(body)) or self.wfile.write(body)
            r = route(name, mix, hosts, self.command, u.path, urllib.parse.parse_qs(u.query), stats)
            stats.record(name, r.kind)
            start = time.time()
            try:
                if r.mode and r.mode[0] == "ws":
                    return self.websocket(r.mode[1])
                if r.mode and r.mode[0] == "hold":
                    return self.hold(r, r.mode[1])
                if delay > 0 and closing.wait(delay):
                    self.close_connection = True
                    return
                if r.mode and r.mode[0] == "sse":
                    return self.stream(r, r.mode[1])
                body = r.body or b""
                self.head(r, None if r.status == 204 else len(body))
                if self.command != "HEAD" and r.status != 204:
                    self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True
            finally:
                if log:
                    with stats.lock:
                        log.write(f"{start:.3f} {time.time():.3f} {self.client_address[1]} {name}"
                                  f" {r.kind} {r.status} {self.command} {self.path}\n")
                        log.flush()

        def gone(self, wait):
            """Whether the client went away (waits up to wait seconds)."""
            ready, _, _ = select.select([self.connection], [], [], wait)
            if not ready:
                return False
            try:
                return not self.connection.recv(1, socket.MSG_PEEK)
            except OSError:
                return True

        def hold(self, r, answer_after):
            """Held until answer_after seconds (None: for ever), the client
            goes away or the servers shut down."""
            stats.held(r.kind, 1)
            try:
                deadline = None if answer_after is None else time.time() + answer_after
                while not closing.is_set():
                    if deadline is not None and time.time() >= deadline:
                        self.head(r, len(r.body))
                        self.wfile.write(r.body)
                        return
                    if self.gone(0.25):
                        break
                self.close_connection = True
            finally:
                stats.held(r.kind, -1)

        def stream(self, r, tick):
            """text/event-stream until the client goes: an event a second, or nothing."""
            stats.held("sse", 1)
            self.close_connection = True  # no length: the stream ends with the connection
            try:
                self.head(r)
                self.wfile.write(b"retry: 5000\n\n")
                self.wfile.flush()
                k = 0
                while not closing.is_set() and not self.gone(1.0):
                    if tick:
                        k += 1
                        self.wfile.write(f"data: tick {k}\n\n".encode())
                        self.wfile.flush()
            finally:
                stats.held("sse", -1)

        def websocket(self, tick):
            """RFC 6455: the handshake, then silence or a message a second."""
            key = self.headers.get("Sec-WebSocket-Key")
            self.close_connection = True
            if not key or "websocket" not in (self.headers.get("Upgrade") or "").lower():
                return self.head(Reply("ws", 400, b"", "text/plain"), 0)
            if delay > 0 and closing.wait(delay):
                return
            accept = base64.b64encode(hashlib.sha1((key + WS_GUID).encode()).digest()).decode()
            self.send_response(101)
            self.send_header("Upgrade", "websocket")
            self.send_header("Connection", "Upgrade")
            self.send_header("Sec-WebSocket-Accept", accept)
            self.end_headers()
            self.wfile.flush()
            stats.held("ws", 1)
            try:
                k = 0
                while not closing.is_set():
                    ready, _, _ = select.select([self.connection], [], [], 1.0)
                    if ready:
                        data = self.connection.recv(4096)
                        if not data or data[0] & 0x0F == 0x8:  # gone, or a close frame
                            if data:
                                self.connection.sendall(b"\x88\x00")
                            return
                    elif tick:
                        k += 1
                        payload = f"tick {k}".encode()
                        self.connection.sendall(bytes((0x81, len(payload))) + payload)
            except OSError:
                pass
            finally:
                stats.held("ws", -1)

    return Handler


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--pages", type=int, required=True, help="pages in the list (the mix is dealt for it)")
    ap.add_argument("--weights", default="", help="kind=w,... instead of the default weights")
    ap.add_argument("--log", help="file for a line a request: start, end, client port, server, kind, status, path")
    a = ap.parse_args()
    mix = sim_site.Mix(a.seed, a.pages, sim_site.parse_weights(a.weights))
    log = open(a.log, "a") if a.log else None

    stats, closing, hosts = Stats(), threading.Event(), {}
    servers = {}
    for name in sim_site.SERVERS:
        s = PageServer(("127.0.0.1", 0), make_handler(name, mix, hosts, sim_site.latency(a.seed, name),
                                                                stats, closing, log))
        servers[name] = s
        hosts[name] = f"http://127.0.0.1:{s.server_address[1]}"
    for s in servers.values():
        threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()

    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    print(json.dumps({n: s.server_address[1] for n, s in servers.items()}), flush=True)
    while not done.wait(0.5):
        pass
    closing.set()
    for s in servers.values():
        s.shutdown()
        s.server_close()
    deadline = time.time() + 2
    while sum(stats.snapshot()["open"].values()) and time.time() < deadline:
        time.sleep(0.05)
    return 0


if __name__ == "__main__":
    sys.exit(main())
