"""A site of address shapes, for peer_bench.py: in each shape one page in
three adds links by script and the other two are plain HTML, so that a
reader that judges a shape by a few pages fetched over plain HTTP guesses
wrong for some of it. serve_shape.py serves it; the oracle is the links
the settled pages hold.

Everything comes from (seed, number of pages): each page's shape, which
pages of a shape have a script (a third of them, rounded, at places the seed
shuffles), how the script adds its links (drawn from data at
DOMContentLoaded, after a fetch() of /api/more, at a timer after the load
event, or written by document.write while the page is parsed), where in the
page they stand and the links themselves. Only the port differs from one
start to the next.
"""
import html
import json
import random
import re
from functools import lru_cache

import heavy_site
import sim_site

# name: (address of page n, its weight in the mix)
SHAPES = {
    "news": ("/news/{year}/{slug}-{n}.html", 3),
    "thread": ("/forum/thread-{n}-1.html", 4),
    "item": ("/item.php?id={n}", 2),
    "user": ("/u/{n}/posts", 1),
    "tag": ("/tag/{word}?page={n}", 1),
}
HOWS = ("dcl", "fetch", "timer", "write")
WORDS = ("linux", "kernel", "network", "storage", "desktop", "release", "security", "python", "Help", "Archive")
FOOTER = (("#top", "Top"), ("/", "Home"))

_NUMBER = re.compile(r"^/(?:news/\d+/[a-z]+-(\d+)\.html|forum/thread-(\d+)-1\.html|u/(\d+)/posts)$")


class Site:
    """The pages 1 .. total of one seed."""

    def __init__(self, seed, total):
        self.seed, self.total = seed, total
        rng = random.Random(f"{seed}:shapes")
        names = list(SHAPES)
        self.shapes = rng.choices(names, [SHAPES[s][1] for s in names], k=total)
        self.scripted = {}  # page number -> how its script adds links
        for shape in names:
            pages = [n for n in range(1, total + 1) if self.shapes[n - 1] == shape]
            rng.shuffle(pages)
            for n in pages[:round(len(pages) / 3)]:
                self.scripted[n] = rng.choice(HOWS)

    def path(self, n):
        rng = random.Random(f"{self.seed}:path:{n}")
        return SHAPES[self.shapes[n - 1]][0].format(
            n=n, year=2015 + rng.randrange(10), slug=rng.choice(WORDS).lower(), word=rng.choice(WORDS).lower())

    def number(self, path, query):
        """The page an address names, 0 for none."""
        m = _NUMBER.match(path)
        if m:
            n = next(int(g) for g in m.groups() if g)
        else:
            key = "id" if path == "/item.php" else "page" if path == "/api/more" or path.startswith("/tag/") else None
            value = query.get(key, [""])[0] if key else ""
            n = int(value) if value.isdigit() else 0
        return n if 1 <= n <= self.total else 0

    @lru_cache(maxsize=None)
    def page(self, n):
        """Blocks of (kind, [(href, text)]): kind "html", or "script" for the one a script adds."""
        rng = random.Random(f"{self.seed}:page:{n}")
        blocks, earlier, k = [], [], 0
        for _ in range(rng.randint(2, 4)):
            count = rng.randint(4, 14)
            blocks.append(("html", sim_site._block_links(rng, n, k, count, "site", earlier)))
            k += count
        if n in self.scripted:
            count = rng.randint(1, 3)
            blocks.insert(rng.randrange(len(blocks) + 1), ("script", sim_site._scripted_links(rng, n, k, count, earlier)))
        return blocks

    def links(self, n, base):
        """The settled page's links in document order, resolved as the engine does."""
        url = base + self.path(n)
        hrefs = [h for _, block in self.page(n) for h, _ in block] + [h for h, _ in FOOTER]
        return [sim_site.resolve(url, self._fill(h, base)) for h in hrefs]

    def _fill(self, href, base):
        """The site's own links by its port (sim_site writes them as {site}, repeats as {SITE})."""
        port = base.rsplit(":", 1)[1]
        return href.replace("{site}", port).replace("{SITE}", port)

    def oracle(self, base, rules):
        """[(page index, link)] of the list 1 .. total, in list order."""
        out = []
        for n in range(1, self.total + 1):
            url = base + self.path(n)
            out.extend((n - 1, link) for link in heavy_site.accepted_links(self.links(n, base), url, rules))
        return out

    # ---- what the server answers -------------------------------------------

    def html(self, n, base):
        how = self.scripted.get(n)
        out = [f'<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>{self.shapes[n - 1]} {n}</title>'
               f'<link rel="stylesheet" href="/static/site.css"></head>\n<body>\n<h1>{self.shapes[n - 1].title()} {n}</h1>\n']
        for i, (kind, block) in enumerate(self.page(n)):
            items = [(self._fill(h, base), t) for h, t in block]
            if kind == "html":
                out.append("<ul>\n" + "".join(f'<li><a href="{html.escape(h)}">{html.escape(t)}</a></li>\n'
                                             for h, t in items) + "</ul>\n<p>Some words between the lists.</p>\n")
            elif how == "write":
                markup = "".join(f'<li><a href="{html.escape(h)}">{html.escape(t)}</a></li>' for h, t in items)
                out.append(f"<ul><script>document.write({json.dumps(markup)});</script></ul>\n")
            elif how == "fetch":
                out.append(f'<div id="more" data-fetch="/api/more?page={n}"></div>\n')
            else:
                data = json.dumps(items).replace("<", "\\u003c")
                out.append(f'<div id="more"></div><script type="application/json" id="more-data">{data}</script>\n')
        if how in ("dcl", "fetch", "timer"):
            out.append(f"<script>{SCRIPTS[how]}</script>\n")
        out.append("<footer>" + " ".join(f'<a href="{h}">{t}</a>' for h, t in FOOTER) + "</footer>\n</body></html>\n")
        return "".join(out).encode()

    def more_json(self, n, base):
        block = next((b for kind, b in self.page(n) if kind == "script"), [])
        return json.dumps([(self._fill(h, base), t) for h, t in block]).encode()


_DRAW = """function draw(items) {
    var box = document.getElementById('more'), list = document.createElement('ul');
    items.forEach(function (t) {
      var li = document.createElement('li'), a = document.createElement('a');
      a.href = t[0];
      a.textContent = t[1];
      li.appendChild(a);
      list.appendChild(li);
    });
    box.appendChild(list);
  }
  function data() { return JSON.parse(document.getElementById('more-data').textContent); }"""

SCRIPTS = {
    "dcl": "(function () {\n  " + _DRAW + "\n  document.addEventListener('DOMContentLoaded', function () { draw(data()); });\n})();",
    "fetch": "(function () {\n  " + _DRAW + """
  document.addEventListener('DOMContentLoaded', function () {
    fetch(document.getElementById('more').dataset.fetch, {cache: 'no-store'})
      .then(function (r) { return r.json(); }).then(draw);
  });
})();""",
    "timer": "(function () {\n  " + _DRAW
             + "\n  addEventListener('load', function () { setTimeout(function () { draw(data()); }, 300); });\n})();",
}

CSS = b"body { font-family: sans-serif; margin: 0 2em; } ul { list-style: square; }\n"
