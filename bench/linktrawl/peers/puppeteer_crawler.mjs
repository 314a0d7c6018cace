// The links of every page of a list, read in Chromium by crawlee's
// PuppeteerCrawler at a fixed concurrency, otherwise as crawlee sets it up:
// a new page for each address, a new browser every 100 pages, the page read
// once page.goto() resolves (--wait: load by default).
//
//   node puppeteer_crawler.mjs LIST OUT --concurrency 8 --user-agent TEXT
//        [--chromium /usr/bin/chromium] [--wait load|domcontentloaded|networkidle2]
//        [--no-block] [--timeout 30] [--retries 2]
//
// Style sheets, images, fonts and media are blocked by address
// (crawlee's blockRequests) unless --no-block. The browser fingerprints are
// off so that every request sends --user-agent.
import { Configuration, PuppeteerCrawler, log, puppeteerUtils } from '@crawlee/puppeteer';
import puppeteer from 'puppeteer-core';
import { CHROMIUM_ARGS, LinkWriter, pageLinks, parseArgs, readList, report } from './common.mjs';

const options = parseArgs(process.argv.slice(2), { chromium: '/usr/bin/chromium', wait: 'load', noBlock: false });
const entries = readList(options.list);
const writer = new LinkWriter(options.out);
log.setLevel(log.LEVELS.WARNING);

// crawlee's own list, and the font and media types besides.
const EXTRA_BLOCKED = ['.woff2', '.ttf', '.otf', '.webp', '.ico', '.mp4', '.webm', '.mp3', '.ogg'];

const crawler = new PuppeteerCrawler({
    minConcurrency: options.concurrency,
    maxConcurrency: options.concurrency,
    autoscaledPoolOptions: { desiredConcurrency: options.concurrency },
    maxRequestRetries: options.retries,
    navigationTimeoutSecs: options.timeout,
    requestHandlerTimeoutSecs: options.timeout,
    launchContext: {
        launcher: puppeteer,
        userAgent: options.userAgent,
        launchOptions: { executablePath: options.chromium, headless: true, args: CHROMIUM_ARGS },
    },
    browserPoolOptions: { useFingerprints: false },
    preNavigationHooks: [
        async ({ page }, gotoOptions) => {
            gotoOptions.waitUntil = options.wait;
            if (!options.noBlock)
                await puppeteerUtils.blockRequests(page, { extraUrlPatterns: EXTRA_BLOCKED });
        },
    ],
    async requestHandler({ page, request }) {
        writer.page(request.userData.line, page.url(), await page.evaluate(pageLinks));
    },
    failedRequestHandler({ request }, error) {
        report('crawlee-puppeteer', request.userData, error.message.split('\n')[0]);
    },
}, new Configuration({ persistStorage: false, purgeOnStart: true }));

await crawler.run(entries.map((entry) => ({ url: entry.url, uniqueKey: String(entry.line), userData: entry })));
writer.close();
