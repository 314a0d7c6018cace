#!/usr/bin/python3
"""Checks of crawl_oracle on a hand-made web whose lines are known, so that
a fault of the oracle is not taken for one of linktrawl.

    bench/linktrawl/crawl_oracle_test.py
"""
import unittest

import crawl_oracle as co
import graph_site
from graph_site import Answer, Link


class Web:
    """Pages by (host, path); the rest 404."""
    port = 80

    def __init__(self, pages, robots=""):
        self.pages, self.robots_text = pages, robots

    def answer(self, host, target):
        return self.pages.get((host, target), Answer(404, None, [Link("/", "home", False)]))

    def robots(self, host):
        return self.robots_text


def page(*hrefs):
    return Answer(200, None, [Link(h, h, False) for h in hrefs])


class Addresses(unittest.TestCase):
    def test_spellings_of_one_page_share_a_key(self):
        keys = {co.normalized(x).key for x in ("HTTP://A.Example:80/%7Eu/./x#f", "http://a.example/~u/x",
                                               "http://a.example/~u/y/../x", "http://a.example/%7eu/x")}
        self.assertEqual(keys, {"http://a.example/~u/x"})
        self.assertEqual(co.normalized("http://a.example/x#f").load, "http://a.example/x#f")
        self.assertNotEqual(co.normalized("http://a.example/%2F").key, co.normalized("http://a.example//").key)
        self.assertIsNone(co.normalized("mailto:x@a.example"))

    def test_links_resolve_as_chromium_writes_them(self):
        base = "http://a.example:8080/p/1#top"
        self.assertEqual(co.resolved(base, "/%7Eu/2?q=%7E#%7E"), "http://a.example:8080/~u/2?q=%7E#%7E")
        self.assertEqual(co.resolved(base, "HTTP://B.EXAMPLE:80/x"), "http://b.example/x")
        self.assertEqual(co.resolved(base, "JavaScript:void(0)"), "javascript:void(0)")

    def test_sites_by_the_public_suffix_list(self):
        sites = co.Sites()
        self.assertEqual(sites.site("www.a.example"), "a.example")
        self.assertNotEqual(sites.site("b.example"), sites.site("a.example"))
        self.assertEqual(sites.site("c.org"), "c.org")


class RobotsRules(unittest.TestCase):
    def test_longest_match_wins_and_allow_wins_a_tie(self):
        r = co.Robots("User-agent: other\nDisallow: /\n\nUser-agent: *\nDisallow: /p/*7$\nAllow: /p/77$\n"
                      "Disallow: /q\nAllow: /q\n")
        self.assertFalse(r.allows("/p/17"))
        self.assertTrue(r.allows("/p/177x"))
        self.assertTrue(r.allows("/p/77"))
        self.assertTrue(r.allows("/q/1"))
        self.assertTrue(r.allows("/robots.txt"))


class Walk(unittest.TestCase):
    def test_lines_go_by_depth_then_finder_then_place(self):
        web = Web({("a.example", "/"): page("/b", "/a", "http://b.example/x", "/a#again"),
                   ("a.example", "/a"): page("/c", "/b", "http://www.a.example/w"),
                   ("a.example", "/b"): page("/d"),
                   ("a.example", "/c"): page("/e"),
                   ("a.example", "/d"): page(),
                   ("www.a.example", "/w"): page()})
        c = co.Crawl(web, ["http://a.example/", "http://a.example/#x"], 2)
        got = [(x.address, x.depth, x.came_from, x.outcome) for x in c.lines]
        self.assertEqual(got, [("http://a.example/", 0, 0, "read"), ("http://a.example/#x", 0, 0, "skipped"),
                               ("http://a.example/b", 1, 1, "read"), ("http://a.example/a", 1, 1, "read"),
                               ("http://a.example/d", 2, 3, "read"), ("http://a.example/c", 2, 4, "read"),
                               ("http://www.a.example/w", 2, 4, "read")])
        # Written: each link once per page, the first text kept; fragments make other links.
        self.assertEqual(c.lines[0].links, 4)

    def test_a_redirect_to_a_page_read_before_is_that_page(self):
        web = Web({("a.example", "/"): page("/r", "/t"),
                   ("a.example", "/r"): Answer(301, "/", []),
                   ("a.example", "/t"): Answer(302, "http://a.example/u", []),
                   ("a.example", "/u"): page("/v"),
                   ("a.example", "/v"): page()})
        c = co.Crawl(web, ["http://a.example/", "http://a.example/u#z"], 2)
        got = [(x.address, x.final, x.outcome, x.reason) for x in c.lines]
        self.assertEqual(got, [("http://a.example/", "http://a.example/", "read", None),
                               ("http://a.example/u#z", "http://a.example/u#z", "read", None),
                               ("http://a.example/r", None, "skipped", "same page as line 1"),
                               ("http://a.example/t", None, "skipped", "same page as line 2"),
                               ("http://a.example/v", "http://a.example/v", "read", None)])

    def test_error_pages_are_written_not_followed_and_robots_keep_lines(self):
        web = Web({("a.example", "/"): page("/gone", "/no", "/yes"),
                   ("a.example", "/yes"): page()}, robots="User-agent: *\nDisallow: /no\n")
        c = co.Crawl(web, ["http://a.example/"], 3, robots=True)
        got = [(x.address, x.outcome, x.status, x.links) for x in c.lines]
        self.assertEqual(got, [("http://a.example/", "read", None, 3),
                               ("http://a.example/gone", "failed", 404, 1),
                               ("http://a.example/no", "skipped", None, 0),
                               ("http://a.example/yes", "read", None, 0)])


class Graph(unittest.TestCase):
    def test_pages_are_functions_of_seed_host_and_number(self):
        a, b = graph_site.Graph(300, 5, 80), graph_site.Graph(300, 5, 80)
        for n in range(3, 300, 7):
            self.assertEqual(a.answer(a.host(n), a.path(n)), b.answer(b.host(n), b.path(n)))
            # Only its own host serves a page.
            self.assertEqual(a.answer("c.org" if a.host(n) != "c.org" else "b.example", a.path(n)).status, 404)


if __name__ == "__main__":
    unittest.main()
