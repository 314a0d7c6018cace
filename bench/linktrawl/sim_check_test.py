#!/usr/bin/env python3
"""sim_bench's checks on made-up runs: the output the oracle asks for must
pass, and each kind of fault put into it must be found as that kind and no
other. Needs no linktrawl and no server.

    python3 bench/linktrawl/sim_check_test.py
"""
import copy
import json
import sys

import heavy_site
import sim_bench
import sim_site

HOSTS = {name: f"http://127.0.0.1:{41000 + i}" for i, name in enumerate(sim_site.SERVERS)}


def perfect(expected):
    out, err = [], []
    for line, e in enumerate(expected, 1):
        for link in e["links"]:
            rec = {"line": line, "page": e["final"], "link": link, "text": ""}
            out.append((float(line), json.dumps(rec).encode() + b"\n"))
        if e["expect"] in (sim_site.FAULTY, sim_site.READ_NAMED):
            err.append((float(line), f"linktrawl: line {line} ({e['url']}): it failed"))
    code = 3 if err else 0
    return {"out": out, "err": err, "code": code, "stopped": None, "leftovers": [], "wall": 10.0}


def first(expected, *kinds):
    return next(i for i, e in enumerate(expected, 1) if e["kind"] in kinds and (e["links"] or e["expect"] != sim_site.READ))


def drop_out(r, line):
    r["out"] = [(t, x) for t, x in r["out"] if json.loads(x)["line"] != line]


def main():
    mix = sim_site.Mix(7, 60)
    expected = [sim_site.expectation(mix, HOSTS, n, heavy_site.Rules()) for n in range(1, 61)]
    html, redirect = first(expected, "html"), first(expected, "redirect")
    hang, quiet = first(expected, "hang-at-once"), first(expected, "pdf")
    notfound = first(expected, "404-menu")
    cases = []

    def case(name, change, want):
        r = perfect(expected)
        change(r)
        c = sim_bench.check(r, expected, 8, None)
        found = {k: len(v) for k, v in c["f"].items() if v}
        if c["order"]:
            found["order"] = c["order"]
        if c["strays"]:
            found["strays"] = len(c["strays"])
        if not c["exit_ok"]:
            found["exit"] = 1
        cases.append((name, found == want, found, want))

    case("the oracle's own output", lambda r: None, {})
    case("an ordinary page lost", lambda r: drop_out(r, html), {"lost": 1})
    case("an ordinary page named", lambda r: r["err"].append((1.0, f"linktrawl: line {html} (x): slow")),
         {"innocent": 1})
    case("a hanging page not named", lambda r: r["err"].remove(next(e for e in r["err"] if f" {hang} (" in e[1])),
         {"unnamed": 1})
    case("a 404 named twice", lambda r: r["err"].append((1.0, f"linktrawl: line {notfound} (x): again")),
         {"named_twice": 1})

    def repeat(r):
        rec = next(x for t, x in r["out"] if json.loads(x)["line"] == html)
        r["out"].append((99.0, rec))
    case("a page's links written again at the end", repeat, {"links_twice": 1, "wrong": 1, "order": 1})

    def wrong_page(r):
        for i, (t, x) in enumerate(r["out"]):
            rec = json.loads(x)
            if rec["line"] == redirect:
                rec["page"] = expected[redirect - 1]["url"]
                r["out"][i] = (t, json.dumps(rec).encode())
    case("a redirect's links found on its first address", wrong_page, {"wrong": 1})

    def one_missing(r):
        victim = next(i for i, (t, x) in enumerate(r["out"]) if json.loads(x)["line"] == html)
        del r["out"][victim]
    case("one link missing", one_missing, {"wrong": 1})
    case("a PDF named", lambda r: (r["err"].append((1.0, f"linktrawl: line {quiet} (x): download")),),
         {"quiet_named": 1})

    def quiet_links(r):
        rec = {"line": quiet, "page": "x", "link": "http://x.example/", "text": ""}
        r["out"].append((0.0, json.dumps(rec).encode()))
        r["out"].sort(key=lambda o: json.loads(o[1])["line"])
    case("links written for a PDF", quiet_links, {"quiet_links": 1})
    case("exit 0 with lines named", lambda r: r.update(code=0), {"exit": 1})
    case("a run stopped at the limit", lambda r: r.update(stopped="killed"), {"exit": 1})

    def stopped_early(r):
        r.update(stopped="killed")
        r["out"] = [(t, x) for t, x in r["out"] if json.loads(x)["line"] <= 30]
        r["err"] = [(t, x) for t, x in r["err"] if int(x.split()[2]) <= 30]
    case("a run stopped at line 30", stopped_early, {"exit": 1, "unreached": 30})
    case("a line out of the list", lambda r: r["out"].append((0.0, b'{"line":999,"page":"p","link":"l"}\n')),
         {"strays": 1})

    def without_scripts(r):
        # What a reader that runs no script writes for the shape-script pages: their HTML blocks only.
        lines = [i for i, e in enumerate(expected, 1) if e["kind"] == "shape-script"]
        r["out"] = [(t, x) for t, x in r["out"] if json.loads(x)["line"] not in lines]
        for line in lines:
            e, p = expected[line - 1], mix.page(line)
            html_only = [sim_site.resolve(e["final"], sim_site._fill(h, HOSTS))
                         for t, links in p["blocks"] if t == "html" for h, _ in links]
            for link in heavy_site.accepted_links(html_only, e["final"], heavy_site.Rules()):
                r["out"].append((float(line), json.dumps({"line": line, "page": e["final"], "link": link}).encode()))
        r["out"].sort(key=lambda o: json.loads(o[1])["line"])
    case("shape-script pages read without their scripts", without_scripts,
         {"wrong": sum(e["kind"] == "shape-script" for e in expected)})

    failed = 0
    for name, ok, found, want in cases:
        failed += not ok
        print(f"{'ok  ' if ok else 'FAIL'} {name}" + ("" if ok else f": found {found}, wanted {want}"))
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
