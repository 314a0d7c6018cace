"""What `linktrawl --render never --depth D --scope site --format jsonl`
must write and report for graph_site's web: a breadth-first walk in
Python, written from linktrawl --help, not from its code.

- The list's lines are lines 1..N; a list line whose page another list
  line named first is a repeat (skipped, "same page as line k").
- Lines are read in order. A page read adds the links it shows (all of
  them, before the output's filters, in page order) that are http(s)
  addresses in scope of its seed, when its depth is below D: each
  normalized address not seen before gets the next line number.
- Normalized: fragment dropped, scheme and host in lower case, the
  default port dropped, escapes canonical (those of unreserved characters
  decoded, the rest in upper-case hex), dot segments resolved.
- A line whose page, or where its redirects ended, an earlier line read
  first is that line's page: skipped, its links neither written nor
  followed. Where a page's redirects end counts as read by its line.
- Scope site: the link's host is the seed's, or has its registrable domain
  (Public Suffix List, the "*" rule for unknown top-level domains); a seed
  is judged by its own address and by where its page ended.
- A page served with an HTTP error status has its links written, not
  followed (its line failed).
- Written: the links that begin with http:// or https://, each once per
  page (letter case ignored), in the form the browser (Chromium) resolves
  them to, with the text of their first occurrence, blanks made one space.
- With robots: a page whose path robots.txt (RFC 9309, the "*" group)
  disallows keeps its line, skipped, and is not loaded; so does one that
  redirects to such a page (by the robots.txt of the target's host), which
  is not asked for.
"""
import gzip
import html
import json
import re
from collections import namedtuple

import graph_site

UNRESERVED = set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~")
DEFAULT_PORT = {"http": 80, "https": 443, "ftp": 21}
URL = re.compile(r"^([A-Za-z][A-Za-z0-9+.-]*):(//([^/?#]*))?([^?#]*)(\?[^#]*)?(#.*)?$")

Address = namedtuple("Address", "key load scheme host port")


# ---- addresses ----------------------------------------------------------------

def canonical_escapes(part):
    """Escapes of unreserved characters decoded, the others in upper case."""
    def fix(m):
        c = chr(int(m.group(1), 16))
        return c if c in UNRESERVED else "%" + m.group(1).upper()
    return re.sub(r"%([0-9A-Fa-f]{2})", fix, part)


def without_dot_segments(path):
    out = []
    segments = path.split("/")[1:]
    for k, seg in enumerate(segments):
        last = k == len(segments) - 1
        if seg == ".":
            if last:
                out.append("")
        elif seg == "..":
            if out:
                out.pop()
            if last:
                out.append("")
        else:
            out.append(seg)
    return "/" + "/".join(out)


def normalized(address):
    """The crawl's key of an http(s) address and its form to load (the key
    with its fragment); None for any other address."""
    m = URL.match(address.strip())
    if not m or m.group(1).lower() not in ("http", "https") or m.group(2) is None:
        return None
    scheme = m.group(1).lower()
    authority = m.group(3)
    host, _, port = authority.rpartition(":") if ":" in authority else (authority, "", "")
    host = host.lower()
    port = int(port) if port else DEFAULT_PORT[scheme]
    key = f"{scheme}://{host}" + ("" if port == DEFAULT_PORT[scheme] else f":{port}")
    key += without_dot_segments("/" + canonical_escapes(m.group(4).lstrip("/")))
    if m.group(5) is not None:
        key += "?" + canonical_escapes(m.group(5)[1:])
    load = key + ("#" + canonical_escapes(m.group(6)[1:]) if m.group(6) is not None else "")
    return Address(key, load, scheme, host, port)


def chromium_path(path):
    """Escapes of letters, digits, "-", ".", "_" and "~" in a path decoded,
    as Chromium's canonical form has them (the URL Standard keeps them)."""
    def fix(m):
        c = chr(int(m.group(1), 16))
        return c if c in UNRESERVED else m.group(0)
    return re.sub(r"%([0-9A-Fa-f]{2})", fix, path)


def resolved(base, href):
    """href as the browser resolves it against the page's address base (the
    graph's hrefs are absolute or start with one "/")."""
    href = href.strip()
    if href.startswith("/") and not href.startswith("//"):
        m = URL.match(base)
        href = f"{m.group(1)}://{m.group(3)}{href}"
    m = URL.match(href)
    scheme = m.group(1).lower()
    if m.group(2) is None or scheme not in DEFAULT_PORT:
        return scheme + href[len(scheme):]
    host, _, port = m.group(3).rpartition(":") if ":" in m.group(3) else (m.group(3), "", "")
    port_part = "" if not port or int(port) == DEFAULT_PORT[scheme] else f":{int(port)}"
    path = chromium_path(m.group(4) or "/")
    return f"{scheme}://{host.lower()}{port_part}{path}{m.group(5) or ''}{m.group(6) or ''}"


def with_fragment_of(asked, target):
    """A redirect keeps the fragment asked for when its target has none."""
    if "#" in target or "#" not in asked:
        return target
    return target + asked[asked.index("#"):]


# ---- sites ----------------------------------------------------------------------

class Sites:
    """Registrable domains by the Public Suffix List of Debian's publicsuffix
    package through python3-tldextract; the bench's own hosts when that is
    missing."""

    KNOWN = {"a.example": "a.example", graph_site.WWW: "a.example", "b.example": "b.example",
             "c.org": "c.org", "d.net": "d.net"}

    def __init__(self):
        self.extract = None
        try:
            import tldextract
            self.extract = tldextract.TLDExtract(
                cache_dir=None, suffix_list_urls=("file:///usr/share/publicsuffix/public_suffix_list.dat",),
                fallback_to_snapshot=True, include_psl_private_domains=True)
            self.source = "python3-tldextract"
        except ImportError:
            self.source = "the bench's hosts"

    def site(self, host):
        if self.extract is None:
            return self.KNOWN.get(host, host)
        r = self.extract(host)
        labels = host.split(".")
        if not r.suffix:  # the list's "*" rule: an unknown top-level domain is a suffix
            return ".".join(labels[-2:])
        return ".".join(labels[-(r.suffix.count(".") + 2):]) if r.domain else host


# ---- robots.txt -----------------------------------------------------------------

class Robots:
    """RFC 9309 for the "*" group: the longest matching rule decides, Allow
    on a tie; "*" matches any run of characters, "$" the end."""

    def __init__(self, text):
        self.rules = []
        groups, agents, in_rules = {}, [], False
        for raw in text.splitlines():
            line = raw.split("#")[0].strip()
            if ":" not in line:
                continue
            name, value = (x.strip() for x in line.split(":", 1))
            name = name.lower()
            if name == "user-agent":
                if in_rules:
                    agents, in_rules = [], False
                agents.append(value.lower())
            elif name in ("allow", "disallow"):
                in_rules = True
                for agent in agents:
                    groups.setdefault(agent, []).append((name == "allow", value))
        for allow, pattern in groups.get("*", []):
            if pattern:
                body = "".join(".*" if c == "*" else re.escape(c) for c in pattern.rstrip("$"))
                self.rules.append((len(pattern), allow, re.compile(body + ("$" if pattern.endswith("$") else ""))))

    def allows(self, path):
        if path == "/robots.txt":
            return True
        best = None
        for length, allow, rx in self.rules:
            if rx.match(path) and (best is None or length > best[0] or (length == best[0] and allow)):
                best = (length, allow)
        return best is None or best[1]


# ---- sitemaps ----------------------------------------------------------------------

def sitemap_addresses(graph, addresses):
    """The page addresses of the sitemaps that the robots.txt of the list's
    hosts name, host by host in list order, children of an index in
    document order."""
    out, hosts = [], []
    for text in addresses:
        a = normalized(text)
        if a and a.host not in hosts:
            hosts.append(a.host)
    for host in hosts:
        for line in graph.robots(host).splitlines():
            if line.lower().startswith("sitemap:"):
                out += _sitemap(graph, line.split(":", 1)[1].strip())
    return out


def _sitemap(graph, url):
    a = normalized(url)
    body = graph.sitemap(a.host, a.key.rsplit("/", 1)[1])
    if url.endswith(".gz"):
        body = gzip.decompress(body)
    text = body.decode()
    locs = [html.unescape(x.strip()) for x in re.findall(r"<loc>(.*?)</loc>", text, re.S)]
    if "<sitemapindex" in text:
        return [u for child in locs for u in _sitemap(graph, child)]
    return locs


# ---- loading ----------------------------------------------------------------------

# final None: nothing loaded; kept_out: a redirect led where robots.txt disallows
Load = namedtuple("Load", "final status links kept_out", defaults=(False,))


def load(graph, address, max_redirects=20, allowed=None):
    """What reading address over plain HTTP gives: where it ended, its
    status and its links (href, text, picture). allowed(address), when
    given, judges each redirect's target before it is asked for."""
    url = address
    for hop in range(max_redirects + 1):
        if hop and allowed and not allowed(url):
            return Load(None, None, [], True)
        a = normalized(url)
        if a is None or a.scheme != "http" or a.port != graph.port or a.host not in graph_site.HOSTS:
            return Load(None, None, [])
        target = a.key[a.key.index("/", len("http://")):]
        answer = graph.answer(a.host, target)
        if answer.location is None:
            return Load(url, answer.status, answer.links)
        url = with_fragment_of(url, resolved(url, answer.location))
    return Load(None, None, [])


def collapsed(text):
    return " ".join(text.split())[:200]


def written(page, links):
    """The jsonl lines' (link, text) of a page: http(s) links, each once
    (letter case ignored), in page order."""
    out, seen = [], set()
    for link in links:
        r = resolved(page, link.href)
        if not r.startswith(("http://", "https://")) or r.lower() in seen:
            continue
        seen.add(r.lower())
        out.append((r, "" if link.picture else collapsed(link.text)))
    return out


# ---- the walk -------------------------------------------------------------------

class Line:
    __slots__ = ("number", "address", "key", "depth", "came_from", "seed", "same_as", "seed_final",
                 "final", "status", "outcome", "reason", "links")

    def __init__(self, number, address, key, depth, came_from, seed):
        self.number, self.address, self.key = number, address, key
        self.depth, self.came_from, self.seed = depth, came_from, seed
        self.same_as, self.seed_final = 0, ""
        self.final, self.status, self.outcome, self.reason, self.links = None, None, "read", None, 0

    def record(self):
        """The fields of its --report record the oracle vouches for."""
        return {"line": self.number, "address": self.address, "final": self.final, "status": self.status,
                "outcome": self.outcome, "links": self.links, "depth": self.depth,
                "from": self.came_from or None}


class Crawl:
    """The lines and the jsonl output of one run; depth 0 reads the list
    alone, each line as it stands."""

    def __init__(self, graph, addresses, depth, sites=None, robots=False):
        self.graph, self.depth = graph, depth
        self.sites = sites or Sites()
        self.robots = {h: Robots(graph.robots(h)) for h in graph_site.HOSTS} if robots else None
        self.lines = []
        self.keys = {}  # key -> [read, line]: read once a line has read it
        self.jsonl = []
        for text in addresses:
            self._add_list_line(text)
        n = 0
        while n < len(self.lines):
            self._deliver(self.lines[n])
            n += 1

    def _add_list_line(self, text):
        a = normalized(text)
        line = Line(len(self.lines) + 1, text, a.key if a else "", 0, 0, len(self.lines) + 1)
        if self.depth > 0 and a:
            if a.key in self.keys:
                line.same_as = self.keys[a.key][1]
            else:
                self.keys[a.key] = [False, line.number]
        self.lines.append(line)

    def _reader(self, key):
        row = self.keys.get(key)
        return row[1] if row and row[0] else 0

    def _mark_read(self, key, n):
        if key and not (key in self.keys and self.keys[key][0]):
            self.keys[key] = [True, n]

    def _deliver(self, line):
        n = line.number
        earlier = line.same_as or (self._reader(line.key) if self.depth > 0 else 0)
        kept_out = self.robots is not None and not earlier and not self._allowed(line.address)
        got = (Load(None, None, []) if earlier or kept_out
               else load(self.graph, line.address, allowed=self._allowed if self.robots else None))
        if self.depth > 0:
            ok = got.final is not None and got.status < 400
            final = normalized(got.final) if ok else None
            final_key = final.key if final else ""
            same = [r for r in (self._reader(line.key), self._reader(final_key)) if r and r < n]
            same_as = min(same) if same else 0
            self._mark_read(line.key, same_as or n)
            if not same_as:
                self._mark_read(final_key, n)
            if same_as:
                line.outcome, line.reason = "skipped", f"same page as line {same_as}"
                return
        if kept_out or got.kept_out:
            line.outcome, line.reason = "skipped", "robots.txt"
            return
        if got.final is None:
            line.outcome, line.reason = "failed", "not loaded"
            return
        line.final = got.final
        if got.status >= 400:
            line.outcome, line.status = "failed", got.status
        page_links = written(got.final, got.links)
        line.links = len(page_links)
        for link, text in page_links:
            self.jsonl.append(json.dumps({"line": n, "page": got.final, "link": link, "text": text},
                                         ensure_ascii=False, separators=(",", ":")))
        if self.depth == 0 or got.status >= 400:
            return
        if line.depth == 0 and final_key != line.key:
            line.seed_final = final_key
        if line.depth < self.depth:
            self._follow(line, [resolved(got.final, link.href) for link in got.links], final_key)

    def _follow(self, line, links, final_key):
        seed = self.lines[line.seed - 1]
        seed_addresses = [a for a in (normalized(seed.address),
                                      normalized(final_key if seed is line else seed.seed_final or "")) if a]
        for link in links:
            a = normalized(link)
            if a is None or a.key in self.keys or not any(self._in_scope(s, a) for s in seed_addresses):
                continue
            new = Line(len(self.lines) + 1, a.load, a.key, line.depth + 1, line.number, line.seed)
            self.keys[a.key] = [False, new.number]
            self.lines.append(new)

    def _allowed(self, address):
        a = normalized(address)
        if a is None or a.host not in self.robots:
            return True
        return self.robots[a.host].allows(a.key[a.key.index("/", len(a.scheme) + 3):])

    def _in_scope(self, seed, link):
        return seed.host == link.host or self.sites.site(seed.host) == self.sites.site(link.host)

    # ---- results ----

    def output(self):
        return "".join(x + "\n" for x in self.jsonl).encode()

    def read_addresses(self):
        """The address of every line whose page was read, in line order: the
        same pages as a list."""
        return [x.address for x in self.lines if x.outcome != "skipped" and x.final is not None]
