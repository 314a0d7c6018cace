// The links of every page of a list, fetched over plain HTTP and parsed
// without scripts by crawlee's CheerioCrawler, at a fixed concurrency.
//
//   node cheerio_crawler.mjs LIST OUT --concurrency 8 --user-agent TEXT [--timeout 30] [--retries 2]
//
// A 404 page is harvested as linktrawl harvests it; 5xx and failed
// connections are tried again --retries times, then said on stderr.
import { CheerioCrawler, Configuration, log } from '@crawlee/cheerio';
import { LinkWriter, parseArgs, readList, report } from './common.mjs';

const options = parseArgs(process.argv.slice(2));
const entries = readList(options.list);
const writer = new LinkWriter(options.out);
log.setLevel(log.LEVELS.WARNING);

const crawler = new CheerioCrawler({
    // The pool starts at 10 and grows while the CPU is idle: held at N here.
    minConcurrency: options.concurrency,
    maxConcurrency: options.concurrency,
    autoscaledPoolOptions: { desiredConcurrency: options.concurrency },
    maxRequestRetries: options.retries,
    navigationTimeoutSecs: options.timeout,
    requestHandlerTimeoutSecs: options.timeout,
    ignoreHttpErrorStatusCodes: [404],
    preNavigationHooks: [
        (_context, gotOptions) => {
            gotOptions.headers = { ...gotOptions.headers, 'user-agent': options.userAgent };
        },
    ],
    async requestHandler({ $, request }) {
        const page = request.loadedUrl ?? request.url;
        let base = page;
        const baseHref = $('base[href]').first().attr('href');
        if (baseHref !== undefined) {
            try {
                base = new URL(baseHref, page).href;
            } catch {
                // A broken <base> leaves the document's address, as in a browser.
            }
        }
        const pairs = [];
        $('a[href], area[href]').each((_, element) => {
            const node = $(element);
            try {
                pairs.push([new URL(node.attr('href'), base).href, node.text()]);
            } catch {
                // Not an address (an href the URL parser refuses): a browser gives it back as written, unaccepted.
            }
        });
        writer.page(request.userData.line, page, pairs);
    },
    failedRequestHandler({ request }, error) {
        report('cheerio', request.userData, error.message.split('\n')[0]);
    },
}, new Configuration({ persistStorage: false, purgeOnStart: true }));

await crawler.run(entries.map((entry) => ({ url: entry.url, uniqueKey: String(entry.line), userData: entry })));
writer.close();
