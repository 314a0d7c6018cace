// What the Node peers share: their command line, the address list, and the
// links written as linktrawl --format jsonl writes them.
import fs from 'node:fs';

// Flags Chromium needs on these machines: without them it reaches for the
// network (updates, sync, QUIC) and those connections are refused.
export const CHROMIUM_ARGS = [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Every peer takes: LIST OUT --concurrency N --user-agent TEXT [--timeout S] [--retries N] [tool's own options].
export function parseArgs(argv, defaults) {
    const options = { concurrency: 8, timeout: 30, retries: 2, userAgent: '', ...defaults };
    const positional = [];
    for (let i = 0; i < argv.length; i++) {
        const arg = argv[i];
        if (!arg.startsWith('--')) {
            positional.push(arg);
            continue;
        }
        const name = arg.slice(2).replace(/-([a-z])/g, (_, c) => c.toUpperCase());
        if (!(name in options))
            throw new Error(`unknown option ${arg}`);
        if (typeof options[name] === 'boolean') {
            options[name] = true;
            continue;
        }
        if (i + 1 >= argv.length)
            throw new Error(`${arg} needs a value`);
        const value = argv[++i];
        options[name] = typeof options[name] === 'number' ? Number(value) : value;
    }
    if (positional.length !== 2)
        throw new Error('usage: LIST OUT [--concurrency N] [--user-agent TEXT] [--timeout S] [--retries N] ...');
    [options.list, options.out] = positional;
    return options;
}

// The list's addresses with their line numbers, as linktrawl numbers them.
export function readList(path) {
    return fs.readFileSync(path, 'utf8').split('\n')
        .map((text, i) => ({ line: i + 1, url: text.trim().split(/\s/)[0] }))
        .filter((entry) => entry.url);
}

// linktrawl's rule: links that begin with http:// or https://, each once a
// page, repeats found with letter case ignored.
export function acceptedLinks(pairs) {
    const seen = new Set();
    const out = [];
    for (const [link, text] of pairs) {
        if (!/^https?:\/\//.test(link))
            continue;
        const key = link.toLowerCase();
        if (seen.has(key))
            continue;
        seen.add(key);
        out.push([link, (text || '').replace(/\s+/g, ' ').trim().slice(0, 200)]);
    }
    return out;
}

export class LinkWriter {
    constructor(path) {
        this.fd = fs.openSync(path, 'w');
        this.pending = [];
        this.size = 0;
    }

    page(line, page, pairs) {
        for (const [link, text] of acceptedLinks(pairs)) {
            const record = JSON.stringify({ line, page, link, text }) + '\n';
            this.pending.push(record);
            this.size += record.length;
        }
        if (this.size > 1 << 16)
            this.flush();
    }

    flush() {
        if (this.pending.length)
            fs.writeSync(this.fd, this.pending.join(''));
        this.pending = [];
        this.size = 0;
    }

    close() {
        this.flush();
        fs.closeSync(this.fd);
    }
}

// Runs in the page: its links as document.links lists them (a and area
// with href, in document order), resolved by the browser.
export function pageLinks() {
    return Array.from(document.links, (a) => [a.href, a.textContent]);
}

export function report(tool, entry, reason) {
    process.stderr.write(`${tool}: line ${entry.line} (${entry.url.slice(0, 200)}): ${reason}\n`);
}
