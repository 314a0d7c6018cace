#!/usr/bin/python3
"""The links of every page of a list, fetched and parsed by a Scrapy spider
at a fixed concurrency: no robots.txt, no throttling, no delay, the same
user agent, links found as Scrapy's LinkExtractor finds them (a and area,
in document order, repeats kept, nothing filtered by extension) and written
as linktrawl --format jsonl writes them. Debian's Scrapy imports only under
/usr/bin/python3.

    /usr/bin/python3 scrapy_spider.py LIST OUT --concurrency 8 --user-agent TEXT [--timeout 30] [--retries 2]
        [--scrapy-concurrency] [--resolve HOST:PORT:ADDRESS ...]

--scrapy-concurrency leaves the concurrency at Scrapy's own defaults (16, 8
a domain); --resolve sends HOST to ADDRESS, as curl's does.

A 404 page is harvested as linktrawl harvests it; 5xx and failed
connections are tried again --retries times (Scrapy's retry), then said on
stderr.
"""
import argparse
import json
import re
import sys

import scrapy
from scrapy.crawler import CrawlerProcess
from scrapy.http import HtmlResponse
from scrapy.linkextractors import LinkExtractor

ACCEPTED = re.compile(r"^https?://")


class LinkWriter:
    """linktrawl's rule: http:// and https:// links, each once a page, repeats found with letter case ignored."""

    def __init__(self, path):
        self.out = open(path, "w", encoding="utf-8")

    def page(self, line, page, links):
        seen = set()
        for link in links:
            key = link.url.lower()
            if not ACCEPTED.match(link.url) or key in seen:
                continue
            seen.add(key)
            text = " ".join(link.text.split())[:200]
            self.out.write(json.dumps({"line": line, "page": page, "link": link.url, "text": text},
                                      ensure_ascii=False) + "\n")

    def close(self):
        self.out.close()


class LinkSpider(scrapy.Spider):
    name = "links"

    def __init__(self, entries, writer, **kwargs):
        super().__init__(**kwargs)
        self.entries, self.writer = entries, writer
        self.extractor = LinkExtractor(tags=("a", "area"), attrs=("href",), unique=False, deny_extensions=[])

    def start_requests(self):
        for line, url in self.entries:
            yield scrapy.Request(url, dont_filter=True, cb_kwargs={"line": line}, errback=self.failed)

    def parse(self, response, line):
        links = self.extractor.extract_links(response) if isinstance(response, HtmlResponse) else []
        self.writer.page(line, response.url, links)

    def failed(self, failure):
        request = failure.request
        reason = failure.getErrorMessage().splitlines()[0] if failure.getErrorMessage() else failure.type.__name__
        sys.stderr.write(f"scrapy: line {request.cb_kwargs['line']} ({request.url[:200]}): {reason}\n")


def static_resolver(entries):
    """Scrapy's resolver, with the names of --resolve answered from the table."""
    from scrapy.resolver import CachingThreadedResolver
    from twisted.internet import defer

    table = {}
    for e in entries:
        host, _, address = e.split(":", 2)
        table[host] = address

    class StaticResolver(CachingThreadedResolver):
        def getHostByName(self, name, timeout=None):
            if name in table:
                return defer.succeed(table[name])
            return super().getHostByName(name, timeout)

    return StaticResolver


def read_list(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return [(i, line.split()[0]) for i, line in enumerate(f, 1) if line.strip()]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("list")
    ap.add_argument("out")
    ap.add_argument("--concurrency", type=int, default=8)
    ap.add_argument("--user-agent", default="")
    ap.add_argument("--timeout", type=float, default=30)
    ap.add_argument("--retries", type=int, default=2)
    ap.add_argument("--scrapy-concurrency", action="store_true")
    ap.add_argument("--resolve", action="append", default=[])
    a = ap.parse_args()
    writer = LinkWriter(a.out)
    concurrency = {} if a.scrapy_concurrency else {
        "CONCURRENT_REQUESTS": a.concurrency,
        "CONCURRENT_REQUESTS_PER_DOMAIN": a.concurrency,
    }
    if a.resolve:
        concurrency["DNS_RESOLVER"] = static_resolver(a.resolve)
    process = CrawlerProcess(settings={
        "ROBOTSTXT_OBEY": False,
        **concurrency,
        "DOWNLOAD_DELAY": 0,
        "AUTOTHROTTLE_ENABLED": False,
        "USER_AGENT": a.user_agent or None,
        "DOWNLOAD_TIMEOUT": a.timeout,
        "RETRY_TIMES": a.retries,
        "HTTPERROR_ALLOWED_CODES": [404],
        "TELNETCONSOLE_ENABLED": False,
        "LOG_LEVEL": "WARNING",
        "REQUEST_FINGERPRINTER_IMPLEMENTATION": "2.7",
    })
    process.crawl(LinkSpider, entries=read_list(a.list), writer=writer)
    process.start()
    writer.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
