"""A seeded mix of pages with the behaviours real sites have, for
sim_bench.py: what every page and server answers (serve_sim.py serves it)
and the oracle, what linktrawl must write and report for each line.

Pages live on three site servers, beside a CDN and a third party, all on
127.0.0.1. Everything a page is (its kind, its site, its links, its assets,
its scripts) comes from (seed, page number) alone; the list's kinds are
dealt out for its length, so that a short list still holds every kind, and
shuffled by the seed. Only the ports differ from one start to the next, and
the oracle is given them.

Most pages live at /pages/N/index.html. Server-rendered pages without a
script ("plain") have an address shape of their own, /articles/N.html; the
pages of the shapes /board/N.html and /read/N/latest ("shape-html" and
"shape-script", two to one) add links by script on some pages only, so that
a few pages of a shape read over plain HTTP do not tell whether the others
need a browser. --weights plain=0,shape-html=0,shape-script=0 deals the mix
that came before these kinds, seed for seed.

A page's links stand in blocks: HTML, drawn by a script at
DOMContentLoaded, or drawn after a fetch() of /api/links on the page's own
server. document.links lists them in document order, which is block order.
Every link is ASCII; the oracle resolves them as the engine does and filters
them with heavy_site's rules.
"""
import html
import json
import random
import re
import urllib.parse
from functools import lru_cache

import heavy_site

# What a line is expected to come to.
READ = "read"            # its links, exactly; never named on stderr
READ_NAMED = "read+named"  # its links, exactly, and named once (an HTTP error page with a menu)
FAULTY = "named"         # named once; its links, if any, are not checked
QUIET = "quiet"          # no links; being named is allowed but counted

# kind: (default weight, expectation, what the page does)
KINDS = {
    "html": (16, READ, "links in the HTML only"),
    "plain": (10, READ, "server-rendered: links in the HTML, no script at all"),
    "shape-html": (6, READ, "a page of a shape whose pages add links by script on some pages only: none here"),
    "shape-script": (3, READ, "a page of that shape that adds 1-3 links by script (at DOMContentLoaded or fetched)"),
    "dcl": (10, READ, "some links drawn at DOMContentLoaded"),
    "fetch": (10, READ, "some links drawn after a fetch() of the page's own server"),
    "poll-own-hold": (3, READ, "a long poll to its own server that never answers"),
    "poll-own-again": (3, READ, "a long poll to its own server, answered after 4-8 s and made again"),
    "poll-other-hold": (2, READ, "a long poll to another site's server that never answers"),
    "poll-other-again": (2, READ, "the same, answered after 4-8 s and made again"),
    "sse-own-tick": (2, READ, "an event stream from its own server, an event a second"),
    "sse-own-quiet": (2, READ, "an event stream from its own server that sends nothing"),
    "sse-other-tick": (1.5, READ, "an event stream from another server, an event a second"),
    "sse-other-quiet": (1.5, READ, "an event stream from another server that sends nothing"),
    "ws-own-tick": (1.5, READ, "a WebSocket to its own server, a message a second"),
    "ws-own-quiet": (1.5, READ, "a WebSocket to its own server that stays silent"),
    "ws-other-tick": (1, READ, "a WebSocket to another server, a message a second"),
    "ws-other-quiet": (1, READ, "a WebSocket to another server that stays silent"),
    "hang-after-read": (4, READ, "pagehide and unload handlers that loop for ever"),
    "refresh-meta": (2.5, READ, "<meta http-equiv=refresh content=1> to itself"),
    "refresh-reload": (2.5, READ, "location.reload() a second after load"),
    "redirect": (5, READ, "301/302 (one or two hops) to another page of its site"),
    "transient-503": (3, READ, "503 twice, then the page"),
    "404-menu": (4, READ_NAMED, "404 with a menu of links"),
    "500": (1.5, FAULTY, "500 with an error page"),
    "503": (1.5, FAULTY, "503 every time"),
    "hang-at-once": (1.5, FAULTY, "for(;;){} inline in the document"),
    "hang-after-parse": (1.5, FAULTY, "for(;;){} 50 ms after DOMContentLoaded"),
    "allocate": (1, FAULTY, "allocates without end from DOMContentLoaded"),
    "no-content": (0.5, QUIET, "204 No Content"),
    "download": (0.5, QUIET, "Content-Disposition: attachment"),
    "pdf": (0.5, QUIET, "application/pdf"),
}

SITES = ("s0", "s1", "s2")
SERVERS = SITES + ("cdn", "third")
SITE_WEIGHTS = (3, 2, 1)  # one big site, a middle one and a small one

WORDS = ("news", "sport", "tech", "travel", "food", "music", "books", "garden", "Help", "archive")
OTHER_HOSTS = ("www.lt-sim-news.example", "forum.lt-sim-board.example", "shop.lt-sim-store.example",
               "blog.lt-sim-notes.example")
DEFAULT_PORTS = {"http": 80, "https": 443}


def parse_weights(text):
    """"kind=w,kind=w" -> {kind: w}, for weights other than the defaults."""
    out = {}
    for item in filter(None, (text or "").split(",")):
        kind, _, w = item.partition("=")
        if kind not in KINDS:
            raise ValueError(f"unknown kind {kind!r} (kinds: {', '.join(KINDS)})")
        out[kind] = float(w)
    return out


def latency(seed, server):
    """Seconds every answer of a server is held, 0.05 to 0.6."""
    return round(0.05 + 0.55 * random.Random(f"{seed}:latency:{server}").random(), 2)


def _deal(total, weights):
    """How many pages of each kind: every kind once when the list is long
    enough, the rest by weight (largest remainders)."""
    active = [k for k in KINDS if weights[k] > 0]
    counts = dict.fromkeys(active, 0)
    left = total
    if total >= len(active):
        for k in active:
            counts[k] = 1
        left -= len(active)
    whole = sum(weights[k] for k in active)
    shares = {k: left * weights[k] / whole for k in active}
    for k in active:
        counts[k] += int(shares[k])
    rest = total - sum(counts.values())
    for k in sorted(active, key=lambda k: (-(shares[k] - int(shares[k])), k))[:rest]:
        counts[k] += 1
    return counts


class Mix:
    """The pages of one list: kinds, sites and contents from the seed."""

    def __init__(self, seed, total, weights=None):
        self.seed, self.total = seed, total
        self.weights = {k: v[0] for k, v in KINDS.items()}
        self.weights.update(weights or {})
        self.counts = _deal(total, self.weights)
        rng = random.Random(f"{seed}:kinds")
        seq = [k for k, c in self.counts.items() if KINDS[k][1] != QUIET for _ in range(c)]
        rng.shuffle(seq)
        # The answers without a document stand in the middle of the list.
        for k, c in self.counts.items():
            if KINDS[k][1] == QUIET:
                for _ in range(c):
                    seq.insert(rng.randrange(len(seq) // 3, 2 * len(seq) // 3 + 1), k)
        self.kinds = seq

    def kind(self, n):
        return self.kinds[n - 1]

    @lru_cache(maxsize=None)
    def page(self, n):
        return make_page(self.seed, n, self.kind(n))


# ---- a page ----------------------------------------------------------------

def _href(rng, n, k, site):
    """One link as a page's author writes it."""
    h, w = rng.choice(OTHER_HOSTS), rng.choice(WORDS)
    x = rng.random()
    if x < 0.22:
        return f"item/{n}-{k}.html"
    if x < 0.30:
        return f"../{rng.randrange(1, 5000)}/index.html"
    if x < 0.40:
        return f"/topics/{w}/{k}"
    if x < 0.44:
        return f"?sort={w}&p={k}"
    if x < 0.48:
        return f"#c{k}"
    if x < 0.62:
        return f"http://{h}/{w}/{n}/{k}"
    if x < 0.66:
        return f"HTTP://{h.upper()}/{w}/{n}/{k}"
    if x < 0.69:
        return f"http://{h}:80/port/{n}/{k}"
    if x < 0.71:
        return f"http://lt-sim-{w.lower()}.example"
    if x < 0.76:
        return f"https://secure.lt-sim.example/{n}/{k}"
    if x < 0.78:
        return f"https://secure.lt-sim.example:443/login?next={k}"
    if x < 0.82:
        return f"//static.lt-sim.example/files/{n}-{k}"
    if x < 0.85:
        return f"http://{h}/a/./b/../c/{k}"
    if x < 0.87:
        return f"http://{h}:8080/alt/{k}"
    if x < 0.89:
        return f"mailto:desk{k}@lt-sim-news.example"
    if x < 0.91:
        return "javascript:void(0)"
    if x < 0.93:
        return f"ftp://files.lt-sim.example/pub/{k}"
    if x < 0.95:
        return f"http://127.0.0.1:{{{site}}}/shared/{k % 7}"  # the site's own, by its port (filled in later)
    return f"  http://{h}/spaced/{k}\n"


def _block_links(rng, n, first, count, site, earlier):
    out = []
    for k in range(first, first + count):
        r = rng.random()
        if earlier and r < 0.08:
            href = rng.choice(earlier)  # the same link again
        elif earlier and r < 0.12:
            href = rng.choice(earlier).swapcase()  # again, in other letter case
        else:
            href = _href(rng, n, k, site)
        out.append((href, f"{rng.choice(WORDS).title()} {n}.{k}"))
        earlier.append(href)
    return out


def _scripted_links(rng, n, first, count, earlier):
    """Links a shape-script page adds: each one the filter takes and the page
    has nowhere else, so that a reader without scripts misses them."""
    out = []
    for k in range(first, first + count):
        w = rng.choice(WORDS)
        href = rng.choice((f"more/{n}-{k}.html", f"/topics/{w}/{n}-{k}", f"http://{rng.choice(OTHER_HOSTS)}/{w}/{n}/{k}"))
        out.append((href, f"{w.title()} {n}.{k}"))
        earlier.append(href)
    return out


def make_page(seed, n, kind):
    rng = random.Random(f"{seed}:page:{n}")
    site = rng.choices(range(len(SITES)), SITE_WEIGHTS)[0]
    p = {"n": n, "kind": kind, "site": SITES[site], "other": SITES[(site + 1) % len(SITES)]}
    if KINDS[kind][1] == QUIET:
        return p
    if kind in ("500", "503"):
        types = ["html", "html"]
    elif kind == "html":
        types = ["html"] * rng.randint(2, 4)
    elif kind == "dcl":
        types = [rng.choice(("html", "dcl")) for _ in range(rng.randint(1, 3))] + ["dcl"]
    elif kind == "fetch":
        types = [rng.choice(("html", "dcl", "fetch")) for _ in range(rng.randint(1, 3))] + ["fetch"]
    elif kind.startswith("refresh") or kind == "404-menu":
        # Reloaded, a page's fetched links would be gone for a moment each second.
        types = [rng.choice(("html", "dcl")) for _ in range(rng.randint(2, 4))]
    elif kind in ("plain", "shape-html", "shape-script"):
        types = ["html"] * rng.randint(2, 4)
    else:
        types = [rng.choice(("html", "html", "dcl", "fetch")) for _ in range(rng.randint(2, 4))]
    rng.shuffle(types)
    if kind == "shape-script":
        # The links the script adds stand anywhere among those of the HTML.
        types.insert(rng.randrange(len(types) + 1), rng.choice(("dcl", "fetch")))
    earlier, blocks, k = [], [], 0
    for t in types:
        if kind == "shape-script" and t != "html":
            count = rng.randint(1, 3)
            blocks.append((t, _scripted_links(rng, n, k, count, earlier)))
        else:
            count = rng.randint(3, 10)
            blocks.append((t, _block_links(rng, n, k, count, p["site"], earlier)))
        k += count
    p["blocks"] = blocks
    p["css"] = rng.randrange(4) if rng.random() < 0.6 else None
    p["js"] = (rng.randrange(4), rng.choice(("", "defer", "async"))) if rng.random() < 0.4 else None
    p["images"] = [f"{rng.choice(('photo', 'thumb', 'icon'))}-{rng.randrange(12)}.png"
                   for _ in range(rng.randint(0, 5))]
    p["pixel"] = rng.random() < 0.3
    p["tag"] = rng.random() < 0.3
    p["hold"] = rng.randint(4, 8)  # seconds a poll is held before its answer, for the *-again kinds
    # Some sites poll one address, others a channel of the page's own.
    p["poll"] = f"/api/poll/{n}" if rng.random() < 0.5 else "/api/poll"
    p["redirect"] = (rng.choice((301, 302)), rng.random() < 0.3)  # status, through a second hop
    p["retry_after"] = rng.random() < 0.5
    p["alloc"] = rng.choice(("strings", "objects"))
    if kind in ("plain", "shape-html", "shape-script"):
        p["js"], p["tag"] = None, False  # style sheets, images and a pixel, but no script of their own
    return p


# ---- addresses and the oracle --------------------------------------------

SHAPES = ("/board/{n}.html", "/read/{n}/latest")  # of the shape-* kinds, by page number


def page_path(n, kind=None):
    if kind == "plain":
        return f"/articles/{n}.html"
    if kind in ("shape-html", "shape-script"):
        return SHAPES[n % len(SHAPES)].format(n=n)
    return f"/pages/{n}/index.html"


_PATH_NUMBER = re.compile(r"^/(?:pages|moved|go|articles|board|read)/(\d+)(?:[/.]|$)")


def page_number(path):
    """The page number an address of a page (or of its redirect) holds, 0 for none."""
    m = _PATH_NUMBER.match(path)
    return int(m.group(1)) if m else 0


def final_path(n):
    return f"/moved/{n}/deep/index.html"


def page_url(hosts, p):
    return hosts[p["site"]] + page_path(p["n"], p["kind"])


def final_url(hosts, p):
    """The address of the document the page's links are found on."""
    if p["kind"] == "redirect":
        return hosts[p["site"]] + final_path(p["n"])
    return page_url(hosts, p)


def _fill(href, hosts):
    """An href with the site ports filled in."""
    if "{" not in href:
        return href
    ports = {s: hosts[s].rsplit(":", 1)[1] for s in SITES}
    return href.format(**ports, **{s.upper(): v for s, v in ports.items()})  # swapcase'd repeats too


def _remove_dots(path):
    out = []
    for seg in path.split("/"):
        if seg == "..":
            if len(out) > 1:
                out.pop()
        elif seg != ".":
            out.append(seg)
    if path.endswith(("/.", "/..")):
        out.append("")
    return "/".join(out)


def resolve(base, href):
    """href as a.href gives it back on a page at base."""
    href = href.strip(" \t\n\r\f")
    url = urllib.parse.urljoin(base, href)
    u = urllib.parse.urlsplit(url)
    if u.scheme not in DEFAULT_PORTS:
        return url
    netloc = u.hostname + (f":{u.port}" if u.port and u.port != DEFAULT_PORTS[u.scheme] else "")
    return urllib.parse.urlunsplit((u.scheme, netloc, _remove_dots(u.path) or "/", u.query, u.fragment))


def document_links(hosts, p):
    """The settled page's links in document order, resolved."""
    base = final_url(hosts, p)
    return [resolve(base, _fill(href, hosts)) for _, links in p.get("blocks", ()) for href, _ in links]


def expectation(mix, hosts, n, rules):
    """What line n must come to: kind, expectation, list address, the
    address of the page its links are found on, and those links."""
    p = mix.page(n)
    expect = KINDS[p["kind"]][1]
    final = final_url(hosts, p)
    links = heavy_site.accepted_links(document_links(hosts, p), final, rules) if expect != QUIET else []
    return {"n": n, "kind": p["kind"], "expect": expect, "url": page_url(hosts, p), "final": final, "links": links}


# ---- what the servers answer -----------------------------------------------

DRAW_JS = """// Lists that come as data in the page are drawn once it is parsed, the others once fetched.
(function () {
  function draw(box, items) {
    var list = document.createElement('ul');
    items.forEach(function (t) {
      var li = document.createElement('li'), a = document.createElement('a');
      a.href = t[0];
      a.textContent = t[1];
      li.appendChild(a);
      list.appendChild(li);
    });
    box.appendChild(list);
  }
  document.addEventListener('DOMContentLoaded', function () {
    document.querySelectorAll('div[data-links]').forEach(function (box) {
      draw(box, JSON.parse(document.getElementById(box.dataset.links).textContent));
    });
    document.querySelectorAll('div[data-fetch]').forEach(function (box) {
      fetch(box.dataset.fetch, {cache: 'no-store'})
        .then(function (r) { return r.json(); })
        .then(function (items) { draw(box, items); });
    });
  });
})();"""

POLL_JS = """// Realtime updates by long poll: made again as soon as one answers.
(function () {
  function poll() {
    fetch(%s, {cache: 'no-store'}).then(function (r) { return r.text(); }).then(poll, function () {});
  }
  poll();
})();"""

SSE_JS = "var feed = new EventSource(%s); feed.onmessage = function (e) { document.title = e.data; };"
WS_JS = "var sock = new WebSocket(%s); sock.onmessage = function (e) { document.title = e.data; };"
HANG_AFTER_PARSE_JS = ("document.addEventListener('DOMContentLoaded', function () {"
                       " setTimeout(function () { for (;;) {} }, 50); });")
HANG_AFTER_READ_JS = ("addEventListener('pagehide', function () { for (;;) {} });"
                      " addEventListener('unload', function () { for (;;) {} });")
# A page that still answered between allocations could be read before its
# memory mattered; this one never answers again, and grows until stopped.
ALLOCATE_JS = {
    "strings": ("var keep = []; document.addEventListener('DOMContentLoaded', function () {"
                " for (var i = 0; ; i++) keep.push('row ' + i + ' of the report ' + Math.random()); });"),
    "objects": ("var keep = []; document.addEventListener('DOMContentLoaded', function () {"
                " for (var i = 0; ; i++) keep.push({id: i, name: 'item ' + i, tags: [i, i * 2, 'x' + i]}); });"),
}
RELOAD_JS = "addEventListener('load', function () { setTimeout(function () { location.reload(); }, 1000); });"


def _js_str(s):
    return json.dumps(s)


def _json_in_html(value):
    return json.dumps(value).replace("<", "\\u003c")


def page_html(hosts, p, status_line=None):
    """The document of a page (its 404, 500 or 503 page too)."""
    n, kind, cdn, third = p["n"], p["kind"], hosts["cdn"], hosts["third"]
    own, other = hosts[p["site"]], hosts[p["other"]]
    head = [f'<meta charset="utf-8"><title>{status_line or "Page"} {n}</title>']
    if kind == "refresh-meta":
        head.append('<meta http-equiv="refresh" content="1">')
    if p["css"] is not None:
        head.append(f'<link rel="stylesheet" href="{cdn}/css/site-{p["css"]}.css">')
    if p["js"]:
        k, how = p["js"]
        head.append(f'<script {how} src="{cdn}/js/lib-{k}.js"></script>'.replace("<script  ", "<script "))
    if p["tag"]:
        head.append(f'<script async src="{third}/t.js?p={n}"></script>')
    if any(t != "html" for t, _ in p["blocks"]):
        head.append(f"<script>{DRAW_JS}</script>")
    body = [f"<h1>{status_line or 'Page'} {n}</h1>"]
    for i, (t, links) in enumerate(p["blocks"]):
        if t == "html":
            items = "".join(f'<li><a href="{html.escape(_fill(h, hosts))}">{html.escape(x)}</a></li>\n'
                            for h, x in links)
            body.append(f"<ul>\n{items}</ul>\n<p>Some words between the lists, and <a name=\"m{i}\">a mark</a>.</p>")
        elif t == "dcl":
            data = [[_fill(h, hosts), x] for h, x in links]
            body.append(f'<script type="application/json" id="b{i}">{_json_in_html(data)}</script>'
                        f'<div data-links="b{i}"></div>')
        else:
            body.append(f'<div data-fetch="/api/links?page={n}&amp;block={i}"></div>')
        if kind == "hang-at-once" and i == 0:
            body.append("<script>for (;;) {}</script>")
    body += [f'<img src="{cdn}/img/{name}" alt="">' for name in p["images"]]
    if p["pixel"]:
        body.append(f'<img src="{third}/px.gif?p={n}" width="1" height="1" alt="">')
    scripts = {
        "poll-own-hold": POLL_JS % _js_str(f"{p['poll']}?page={n}&mode=hold"),
        "poll-own-again": POLL_JS % _js_str(f"{p['poll']}?page={n}&mode=again&hold={p['hold']}"),
        "poll-other-hold": POLL_JS % _js_str(f"{other}{p['poll']}?page={n}&mode=hold"),
        "poll-other-again": POLL_JS % _js_str(f"{other}{p['poll']}?page={n}&mode=again&hold={p['hold']}"),
        "sse-own-tick": SSE_JS % _js_str(f"/events?page={n}&mode=tick"),
        "sse-own-quiet": SSE_JS % _js_str(f"/events?page={n}&mode=quiet"),
        "sse-other-tick": SSE_JS % _js_str(f"{other}/events?page={n}&mode=tick"),
        "sse-other-quiet": SSE_JS % _js_str(f"{other}/events?page={n}&mode=quiet"),
        "ws-own-tick": WS_JS % f"'ws://' + location.host + '/ws?page={n}&mode=tick'",
        "ws-own-quiet": WS_JS % f"'ws://' + location.host + '/ws?page={n}&mode=quiet'",
        "ws-other-tick": WS_JS % _js_str(f"ws://{other[7:]}/ws?page={n}&mode=tick"),
        "ws-other-quiet": WS_JS % _js_str(f"ws://{other[7:]}/ws?page={n}&mode=quiet"),
        "hang-after-parse": HANG_AFTER_PARSE_JS,
        "hang-after-read": HANG_AFTER_READ_JS,
        "allocate": ALLOCATE_JS[p["alloc"]],
        "refresh-reload": RELOAD_JS,
    }
    if kind in scripts:
        body.append(f"<script>{scripts[kind]}</script>")
    return ("<!DOCTYPE html>\n<html lang=\"en\"><head>" + "\n".join(head) + "</head>\n<body>\n"
            + "\n".join(body) + "\n</body></html>\n").encode()


def links_json(hosts, p, block):
    """The answer of /api/links for a fetch block of the page."""
    t, links = p["blocks"][block]
    return json.dumps([[_fill(h, hosts), x] for h, x in links]).encode()


def site_css(k, cdn):
    rules = [f'@font-face {{ font-family: "Sim{k}"; src: url("{cdn}/fonts/sim-{k}.woff2") format("woff2"); }}\n'
             f'body {{ font-family: "Sim{k}", sans-serif; margin: 0 {k}em; }}\n']
    rules += [f".c{k}-{i} > li:nth-child(2n) {{ padding: {i % 5}px; }}\n" for i in range(200)]
    return "".join(rules).encode()


def lib_js(k):
    return f"// A shared library the pages load from the CDN.\nwindow.simLib{k} = {{loaded: Date.now()}};\n".encode()


FONT = b"wOF2" + bytes(8000)

PDF = (b"%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
       b"3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n")


def download_body(n):
    return "".join(f"{i},http://www.lt-sim-news.example/row/{n}/{i}\n" for i in range(50)).encode()
