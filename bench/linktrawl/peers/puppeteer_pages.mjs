// The links of every page of a list, read the way a seasoned puppeteer
// script reads them: one browser, N pages at once (each tab reused for the
// next address), images, fonts and media refused, each page read once the
// network is nearly idle (networkidle2: at most 2 connections for 500 ms)
// or, after --timeout, as it stands.
//
//   node puppeteer_pages.mjs LIST OUT --concurrency 8 --user-agent TEXT
//        [--chromium /usr/bin/chromium] [--wait networkidle2] [--own-contexts]
//        [--timeout 30] [--retries 2]
//
// --own-contexts gives each tab a browser context of its own (its own
// connections and cookies), as linktrawl gives each page; by default all
// tabs share the browser's six connections per server. 5xx answers and
// failed connections are tried again --retries times after 1, 2, 4 ... s;
// a page whose renderer stops answering is reported and its tab replaced.
import puppeteer from 'puppeteer-core';
import { CHROMIUM_ARGS, LinkWriter, pageLinks, parseArgs, readList, report } from './common.mjs';

const options = parseArgs(process.argv.slice(2),
    { chromium: '/usr/bin/chromium', wait: 'networkidle2', ownContexts: false });
const entries = readList(options.list);
const writer = new LinkWriter(options.out);
const BLOCKED = new Set(['image', 'font', 'media']);
const timeoutMs = options.timeout * 1000;

const browser = await puppeteer.launch({
    executablePath: options.chromium,
    headless: true,
    args: CHROMIUM_ARGS,
    protocolTimeout: timeoutMs + 10000,
});

function within(promise, ms, what) {
    let timer;
    const late = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`${what} did not answer within ${ms / 1000} s`)), ms);
    });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

async function newTab() {
    const context = options.ownContexts ? await browser.createBrowserContext() : browser.defaultBrowserContext();
    const page = await context.newPage();
    await page.setUserAgent(options.userAgent);
    await page.setRequestInterception(true);
    page.on('request', (request) => {
        if (request.isInterceptResolutionHandled())
            return;
        if (BLOCKED.has(request.resourceType()))
            request.abort('blockedbyclient');
        else
            request.continue();
    });
    page.on('dialog', (dialog) => dialog.dismiss().catch(() => {}));
    return { page, context };
}

async function closeTab(tab) {
    await within(options.ownContexts ? tab.context.close() : tab.page.close(), 10000, 'closing a tab').catch(() => {});
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const retryable = (message) => /net::ERR_(CONNECTION|EMPTY_RESPONSE|TIMED_OUT|ADDRESS_UNREACHABLE|NETWORK_CHANGED)/.test(message);

// Reads one address into writer; returns false when its tab must be replaced.
async function read(tab, entry) {
    for (let attempt = 0; ; attempt++) {
        let status = null;
        try {
            const response = await tab.page.goto(entry.url, { waitUntil: options.wait, timeout: timeoutMs });
            status = response ? response.status() : null;
        } catch (error) {
            const message = error.message.split('\n')[0];
            if (retryable(message) && attempt < options.retries) {
                await sleep(1000 << attempt);
                continue;
            }
            if (!(error.name === 'TimeoutError' || /timeout/i.test(message))) {
                report('puppeteer', entry, message);
                return true;
            }
            // Not idle in time: read as it stands.
        }
        if (status !== null && status >= 500 && attempt < options.retries) {
            await sleep(1000 << attempt);
            continue;
        }
        try {
            const pairs = await within(tab.page.evaluate(pageLinks), 10000, 'its renderer');
            writer.page(entry.line, tab.page.url(), pairs);
            if (status !== null && status >= 400)
                report('puppeteer', entry, `HTTP ${status}`);
            return true;
        } catch (error) {
            report('puppeteer', entry, error.message.split('\n')[0]);
            return false;
        }
    }
}

let next = 0;
async function worker() {
    let tab = await newTab();
    while (next < entries.length) {
        const entry = entries[next++];
        if (!(await read(tab, entry))) {
            await closeTab(tab);
            tab = await newTab();
        }
    }
    await closeTab(tab);
}

try {
    await Promise.all(Array.from({ length: Math.min(options.concurrency, entries.length) }, worker));
} finally {
    writer.close();
    await browser.close();
}
