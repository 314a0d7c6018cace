#!/usr/bin/python3
"""robots.txt rules of lt_crawl against python3-protego (Debian's package)
on generated files and paths.

    bench/crawl/robots_vs_protego.py build/bench/robots_check [--files 500] [--seed 1] [--edges]

Without --edges the files keep to what both parsers read alike (RFC 9309
as both have it) and any disagreement is a fault of one of them: the run
fails. With --edges it adds what protego reads otherwise than the RFC, and
prints how often each kind differs (the RFC's reading is lt_crawl's):
- a user-agent group whose name is part of the crawler's ("bot" for
  "foobot") applies for protego, not for the RFC (names are compared whole);
- "FooBot/1.0" and "foobot" are one product for the RFC, two groups for
  protego;
- protego decodes an escaped reserved character ("%21" reads as "!"), the
  RFC keeps it escaped, and protego leaves the query as written;
- protego allows "/" when "/index.html" is allowed (as Google does);
- /robots.txt is always allowed for the RFC;
- protego reads a pattern or path that starts with "//" as a host name and
  the rest as the path ("Disallow: //a/b" disallows "/b").
Run with /usr/bin/python3: protego is a Debian package.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

import protego

AGENT = "foobot"
COMMON_PIECES = ["/", "a", "b", "ab", ".html", "/a", "*", "%41", "%2F", "é", "-", "_", "~"]
EDGE_PIECES = COMMON_PIECES + ["%21", "!", "index.html", "?q=%21", "?q=!"]


def pattern(rng, pieces):
    p = "/" + "".join(rng.choice(pieces) for _ in range(rng.randint(0, 4)))
    if p.startswith("//") and pieces is COMMON_PIECES:
        p = "/a" + p[1:]
    if rng.random() < 0.15:
        p += "$"
    return p


def robots_file(rng, edges):
    agents = ["*", "foobot", "FooBot", "other"] + (["bot", "FooBot/1.0"] if edges else [])
    pieces = EDGE_PIECES if edges else COMMON_PIECES
    lines = []
    for _ in range(rng.randint(1, 4)):
        for _ in range(rng.randint(1, 2)):
            lines.append("User-agent: " + rng.choice(agents))
        for _ in range(rng.randint(0, 5)):
            lines.append(rng.choice(["Allow", "Disallow"]) + ": " + pattern(rng, pieces))
        if rng.random() < 0.2:
            lines.append("# a comment")
    return "\n".join(lines) + "\n"


def path(rng, edges):
    pieces = EDGE_PIECES if edges else COMMON_PIECES
    p = "/" + "".join(rng.choice(pieces).replace("*", "x") for _ in range(rng.randint(0, 5)))
    if p.startswith("//") and not edges:
        p = "/a" + p[1:]
    if edges and rng.random() < 0.05:
        p = "/robots.txt"
    return p


def canonical(p):
    """The path as lt_crawl gives it (CrawlAddress::pathAndQuery): non-ASCII escaped."""
    return "".join(c if ord(c) < 128 else "".join("%%%02X" % b for b in c.encode()) for c in p)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("robots_check")
    ap.add_argument("--files", type=int, default=500)
    ap.add_argument("--paths", type=int, default=40)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--edges", action="store_true")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    asked = differ = 0
    shown = []
    with tempfile.TemporaryDirectory() as tmp:
        name = os.path.join(tmp, "robots.txt")
        for _ in range(args.files):
            body = robots_file(rng, args.edges)
            with open(name, "w", encoding="utf-8") as f:
                f.write(body)
            paths = [canonical(path(rng, args.edges)) for _ in range(args.paths)]
            ours = subprocess.run([args.robots_check, name, AGENT], input="\n".join(paths) + "\n",
                                  capture_output=True, text=True, check=True).stdout.split()
            theirs = protego.Protego.parse(body)
            for p, answer in zip(paths, ours):
                asked += 1
                allowed = theirs.can_fetch("http://example.com" + p, AGENT)
                if allowed != (answer == "allow"):
                    differ += 1
                    if len(shown) < 8:
                        shown.append((body, p, answer, allowed))
    print(f"{asked} paths asked of {args.files} files: {differ} answered otherwise by protego")
    for body, p, answer, allowed in shown:
        print(f"--- {p}: lt_crawl {answer}, protego {'allow' if allowed else 'disallow'}\n{body}")
    return 1 if differ and not args.edges else 0


if __name__ == "__main__":
    sys.exit(main())
