#!/usr/bin/python3
"""robots.txt rules of lt_crawl against python3-protego (Debian's package)
on generated files and paths.

    bench/crawl/robots_vs_protego.py build/bench/robots_check [--files 500] [--seed 1] [--edges]

First the files keep to what both parsers read alike (RFC 9309 as both
have it): any disagreement there is a fault of one of them, and the run
fails. With --edges it then adds, one at a time, each place where protego reads
otherwise than the RFC, and prints how often the answers differ for each
(the RFC's reading is lt_crawl's):
- agent-part-of-name: a user-agent group whose name is part of the crawler's ("bot" for
  "foobot") applies for protego, not for the RFC (names are compared whole);
- agent-with-version: "FooBot/1.0" and "foobot" are one product for the RFC, two groups for
  protego;
- escaped-reserved: protego decodes an escaped reserved character ("%21" reads as "!"), the
  RFC keeps it escaped, and protego leaves the query as written;
- index-html: protego allows "/" when "/index.html" is allowed (as Google does);
- robots-txt: /robots.txt is always allowed for the RFC;
- double-slash: protego reads a pattern or path that starts with "//" as a host name and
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
# Each place where protego reads otherwise than the RFC, added alone to the
# common ground: what it adds to the agents, the pieces of patterns and
# paths, and whether paths may be /robots.txt or start with "//".
EDGES = {
    "agent-part-of-name": {"agents": ["bot"]},
    "agent-with-version": {"agents": ["FooBot/1.0"]},
    "escaped-reserved": {"pieces": ["%21", "!", "?q=%21", "?q=!"]},
    "index-html": {"pieces": ["index.html"]},
    "robots-txt": {"robots_txt": True},
    "double-slash": {"double_slash": True},
}


def pattern(rng, pieces, edge):
    p = "/" + "".join(rng.choice(pieces) for _ in range(rng.randint(0, 4)))
    if p.startswith("//") and not edge.get("double_slash"):
        p = "/a" + p[1:]
    if rng.random() < 0.15:
        p += "$"
    return p


def robots_file(rng, edge):
    agents = ["*", "foobot", "FooBot", "other"] + edge.get("agents", [])
    pieces = COMMON_PIECES + edge.get("pieces", [])
    lines = []
    for _ in range(rng.randint(1, 4)):
        for _ in range(rng.randint(1, 2)):
            lines.append("User-agent: " + rng.choice(agents))
        for _ in range(rng.randint(0, 5)):
            lines.append(rng.choice(["Allow", "Disallow"]) + ": " + pattern(rng, pieces, edge))
        if rng.random() < 0.2:
            lines.append("# a comment")
    return "\n".join(lines) + "\n"


def path(rng, edge):
    pieces = COMMON_PIECES + edge.get("pieces", [])
    p = "/" + "".join(rng.choice(pieces).replace("*", "x") for _ in range(rng.randint(0, 5)))
    if p.startswith("//") and not edge.get("double_slash"):
        p = "/a" + p[1:]
    if edge.get("robots_txt") and rng.random() < 0.2:
        p = "/robots.txt"
    return p


def canonical(p):
    """The path as lt_crawl gives it (CrawlAddress::pathAndQuery): non-ASCII escaped."""
    return "".join(c if ord(c) < 128 else "".join("%%%02X" % b for b in c.encode()) for c in p)


def compare(robots_check, edge, files, paths, seed):
    """Paths asked and answers that differ, with the first few of them."""
    rng = random.Random(seed)
    asked = differ = 0
    shown = []
    with tempfile.TemporaryDirectory() as tmp:
        name = os.path.join(tmp, "robots.txt")
        for _ in range(files):
            body = robots_file(rng, edge)
            with open(name, "w", encoding="utf-8") as f:
                f.write(body)
            asked_paths = [canonical(path(rng, edge)) for _ in range(paths)]
            ours = subprocess.run([robots_check, name, AGENT], input="\n".join(asked_paths) + "\n",
                                  capture_output=True, text=True, check=True).stdout.split()
            theirs = protego.Protego.parse(body)
            for p, answer in zip(asked_paths, ours):
                asked += 1
                allowed = theirs.can_fetch("http://example.com" + p, AGENT)
                if allowed != (answer == "allow"):
                    differ += 1
                    if len(shown) < 3:
                        shown.append((body, p, answer, allowed))
    return asked, differ, shown


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("robots_check")
    ap.add_argument("--files", type=int, default=500)
    ap.add_argument("--paths", type=int, default=40)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--edges", action="store_true")
    args = ap.parse_args()
    asked, differ, shown = compare(args.robots_check, {}, args.files, args.paths, args.seed)
    print(f"common ground: {asked} paths asked of {args.files} files, {differ} answered otherwise by protego")
    for body, p, answer, allowed in shown:
        print(f"--- {p}: lt_crawl {answer}, protego {'allow' if allowed else 'disallow'}\n{body}")
    if args.edges:
        for kind, edge in EDGES.items():
            a, d, _ = compare(args.robots_check, edge, args.files, args.paths, args.seed)
            print(f"{kind:20} {d:6} of {a} answers differ")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
