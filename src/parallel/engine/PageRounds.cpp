/*
 * Builds the scroll-and-click scripts run in the page's application world and turns their answers
 * into C++ values. startRound puts shared helpers (kPageShape, the link-text script) ahead of the
 * round script. That script watches each reachable document once with a mutation observer that
 * notes new links in window.__ltSeen, then scrolls and presses asynchronously, leaving its
 * progress in window.__ltRound. pollRound reads that progress; requestLinksSince collects the
 * noted links together with a fresh snapshot, and linksSinceFromAnswer joins them, noted links
 * first. All this state lives on the window in that world, so a document that is left takes it
 * along.
 */
#include "parallel/engine/PageRounds.h"
#include "search/engine/LinkTextScript.h"

#include "search/engine/AddressForm.h"
#include "search/engine/HarvestPage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace lt {

namespace {

// The height the page scrolls through, and its boxes that scroll on their
// own and hold most of it: half the viewport's area or half its links.
const char* const kPageShape = R"JS(
function __ltBoxes(d) {
    var html = 'http://www.w3.org/1999/xhtml', w = d.defaultView;
    var all = d.body ? d.body.getElementsByTagName('*') : [];
    var area = w.innerWidth * w.innerHeight, links = d.links.length, found = [];
    for (var i = 0; i < all.length; ++i) {
        var e = all[i];
        if (e.namespaceURI !== html || e.clientHeight === 0 || e.scrollHeight <= e.clientHeight + 1)
            continue;
        var o = w.getComputedStyle(e).overflowY;
        if (o !== 'auto' && o !== 'scroll' && o !== 'overlay')
            continue;
        if (e.clientWidth * e.clientHeight * 2 >= area
            || (links > 0 && e.querySelectorAll('a[href],area[href]').length * 2 >= links))
            found.push(e);
    }
    return found;
}
// The document, and with frames those of the frames it may reach (of its
// own origin), at any depth, in tree order.
function __ltDocuments(frames) {
    var out = [document];
    function walk(w) {
        for (var i = 0; i < w.length; ++i) {
            try {
                var d = w[i].document;
                if (d && d.documentElement && String(w[i].location.href) !== 'about:blank') {
                    out.push(d);
                    walk(w[i]);
                }
            } catch (x) {
                // A frame of another origin.
            }
        }
    }
    if (frames)
        walk(window);
    return out;
}
function __ltExtent(frames) {
    var h = 0;
    __ltDocuments(frames).forEach(function (d) {
        var s = d.scrollingElement || d.documentElement;
        h += s ? s.scrollHeight : 0;
        __ltBoxes(d).forEach(function (b) { h += b.scrollHeight; });
    });
    return h;
}
)JS";

// Notes added links (once each, by address) in the order they came, and
// in document order among those that came together; then scrolls and
// presses. What the round did is left in __ltRound for the poll.
const char* const kRound = R"JS(
(function (scroll, selectors, budget, texts, longest, frames) {
    var html = 'http://www.w3.org/1999/xhtml';
    function text(a) {
        return __ltLinkText(a, longest);
    }
    function isLink(n) {
        return n.namespaceURI === html && (n.localName === 'a' || n.localName === 'area') && n.hasAttribute('href');
    }
    if (!window.__ltSeen)
        window.__ltSeen = {links: [], texts: [], seen: new Set(), watched: new WeakSet(), removed: 0};
    var log = window.__ltSeen, seen = log.seen;
    function note(records) {
        var added = [];
        for (var i = 0; i < records.length; ++i) {
            var r = records[i];
            if (r.type === 'attributes') {
                if (isLink(r.target))
                    added.push(r.target);
                continue;
            }
            for (var j = 0; j < r.removedNodes.length; ++j) {
                var g = r.removedNodes[j];
                if (g.nodeType === 1 && (isLink(g) || g.querySelector('a[href],area[href]')))
                    ++log.removed;
            }
            for (var j = 0; j < r.addedNodes.length; ++j) {
                var n = r.addedNodes[j];
                if (n.nodeType !== 1)
                    continue;
                if (isLink(n))
                    added.push(n);
                var inner = n.querySelectorAll('a[href],area[href]');
                for (var k = 0; k < inner.length; ++k)
                    if (isLink(inner[k]))
                        added.push(inner[k]);
            }
        }
        var shownNow = added.filter(function (a) { return a.isConnected; });
        shownNow.sort(function (x, y) {
            return x === y ? 0 : (x.compareDocumentPosition(y) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1);
        });
        shownNow.concat(added.filter(function (a) { return !a.isConnected; })).forEach(function (a) {
            var h = String(a.href);
            if (seen.has(h))
                return;
            seen.add(h);
            log.links.push(h);
            if (texts)
                log.texts.push(text(a));
        });
    }
    var documents = __ltDocuments(frames);
    documents.forEach(function (d) {
        if (log.watched.has(d))
            return;
        log.watched.add(d);
        new MutationObserver(note).observe(d, {childList: true, subtree: true, attributes: true,
                                               attributeFilter: ['href']});
    });
    var st = window.__ltRound = {done: false, moved: false, pressed: false, extent: __ltExtent(frames)};
    var until = performance.now() + budget;
    // Two frames, or a tenth of a second when frames do not come. The
    // next step waits for a task after the frame: a step taken within a
    // frame's callbacks would come before that frame's look at what is in
    // view, and a sentinel that left the view for a moment would seem never
    // to have left it.
    function pause() {
        return new Promise(function (done) {
            var frames = 0, t = setTimeout(done, 100);
            function frame() {
                if (++frames >= 2) {
                    clearTimeout(t);
                    setTimeout(done, 0);
                } else {
                    requestAnimationFrame(frame);
                }
            }
            requestAnimationFrame(frame);
        });
    }
    // To the end as it is when the round comes to e: what the page adds
    // meanwhile is for the next round, after the page was waited for. A
    // client height at a time while links go as others come (a list that
    // holds only the rows in view: every row is then in it for a moment, in
    // row order); when the first steps remove none, at once.
    async function through(e) {
        var end = e.scrollHeight - e.clientHeight, removed = log.removed;
        for (var steps = 0; performance.now() < until; ++steps) {
            var before = e.scrollTop;
            if (before >= end - 1)
                return;
            var jump = steps >= 2 && log.removed === removed;
            e.scrollTop = jump ? end : Math.min(end, before + Math.max(e.clientHeight, 1));
            if (e.scrollTop <= before)
                return;
            st.moved = true;
            await pause();
            if (jump)
                return;
        }
    }
    function visible(e) {
        if (e.disabled || !e.getClientRects().length)
            return false;
        var s = getComputedStyle(e);
        return s.visibility !== 'hidden' && s.display !== 'none';
    }
    function press() {
        selectors.forEach(function (sel) {
            var found;
            try {
                found = document.querySelectorAll(sel);
            } catch (x) {
                return;
            }
            for (var i = 0; i < found.length; ++i) {
                if (visible(found[i])) {
                    found[i].scrollIntoView({block: 'center'});
                    found[i].click();
                    st.pressed = true;
                    return;
                }
            }
        });
    }
    (async function () {
        try {
            if (scroll) {
                for (var k = 0; k < documents.length; ++k) {
                    var d = documents[k], s = d.scrollingElement || d.documentElement;
                    if (s)
                        await through(s);
                    var boxes = __ltBoxes(d);
                    for (var i = 0; i < boxes.length; ++i)
                        await through(boxes[i]);
                }
            }
            press();
            // What a press brings about starts before the page is looked at,
            // as what came into view did in the pause after each step.
            if (st.pressed)
                await pause();
        } catch (x) {
        }
        // The page settles from here on, not from its last change before.
        if (window.__ltWatch)
            window.__ltWatch.changed(performance.now());
        st.done = true;
    })();
    return 0;
})(%1, %2, %3, %4, %5, %6)
)JS";

// Three outcomes for the poll: 'gone' when this document never had a round, 'busy' while the async
// part still runs, otherwise moved, pressed and the extent measured when the round began.
const char* const kPoll = R"JS(
(function () {
    var s = window.__ltRound;
    if (!s)
        return 'gone';
    if (!s.done)
        return 'busy';
    return [s.moved, s.pressed, s.extent];
})()
)JS";

// The noted links (and texts), the page's height, and the snapshot's
// reading of the document as it stands now.
const char* const kLinksSince = R"JS(
(function (now, frames) {
    var log = window.__ltSeen;
    return {log: log ? log.links.slice() : [], texts: log ? log.texts.slice() : [], extent: __ltExtent(frames),
            now: now};
})(%1, %2)
)JS";

// Gives the JavaScript literal that is put in place of a %n in a script.
QString flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

void startRound(QWebEnginePage& page, const RoundOrder& order)
{
    // The selectors become one compact JSON array, so each arrives in the script as a quoted
    // string literal with its quotes and backslashes escaped.
    QJsonArray selectors;
    for (const std::string& s : order.selectors)
        selectors.append(QString::fromStdString(s));
    // The helpers come first as top-level function declarations, so the round script, which
    // follows in the same source, can call __ltBoxes, __ltExtent and __ltLinkText. The
    // multi-argument arg fills %1 to %6 in one pass, so a selector that itself holds "%2" is not
    // replaced again.
    const QString source = QString::fromLatin1(kPageShape) + QString::fromLatin1(kLinkTextScript)
        + QString::fromLatin1(kRound).arg(
            flag(order.scroll), QString::fromUtf8(QJsonDocument(selectors).toJson(QJsonDocument::Compact)),
            QString::number(order.budgetMs), flag(order.anchorTexts), QString::number(kAnchorTextLength),
            flag(order.frames));
    // No callback: the round script returns 0 as soon as its async part has started, and what it
    // does is learnt only through pollRound.
    page.runJavaScript(source, QWebEngineScript::ApplicationWorld);
}

void pollRound(QWebEnginePage& page, std::function<void(std::optional<RoundMoves>)> answer)
{
    // The poll script has no arguments, so one copy serves every call.
    static const QString source = QString::fromLatin1(kPoll);
    page.runJavaScript(source, QWebEngineScript::ApplicationWorld, [answer = std::move(answer)](const QVariant& v) {
        // Only a finished round answers with a list; the three entries are moved, pressed and the
        // extent in that order, and the trailing false marks the document as still there.
        if (v.typeId() == QMetaType::QVariantList) {
            const QVariantList l = v.toList();
            if (l.size() == 3) {
                answer(RoundMoves{l[0].toBool(), l[1].toBool(), l[2].toDouble(), false});
                return;
            }
        }
        // Anything other than 'busy' counts as gone: the 'gone' string, and also an answer that is
        // not valid at all, such as when the renderer left the document before answering.
        if (v.toString() == QLatin1String("busy"))
            answer(std::nullopt);
        else
            answer(RoundMoves{false, false, 0, true});
    });
}

void requestLinksSince(QWebEnginePage& page, const SnapshotOptions& options,
                       std::function<void(const QVariant&)> answer)
{
    // The snapshot script's source is put in as the now argument, so its value is read in the same
    // run as the noted links and the extent; options.deep decides whether same-origin frames count
    // toward the extent.
    const QString source =
        QString::fromLatin1(kPageShape) + QString::fromLatin1(kLinkTextScript)
        + QString::fromLatin1(kLinksSince).arg(snapshotScriptSource(options), flag(options.deep));
    // The raw answer goes back unparsed; linksSinceFromAnswer reads it once the caller knows the
    // page is still the one asked.
    page.runJavaScript(source, QWebEngineScript::ApplicationWorld, std::move(answer));
}

ReadResult linksSinceFromAnswer(const HarvestPage& page, const QVariant& answer, const SnapshotOptions& options)
{
    const QVariantMap m = answer.toMap();
    // The snapshot part is read first, so an answer whose document has no links raises before
    // anything else is built.
    PageSnapshot now = page.snapshotOf(m.value(QStringLiteral("now")), options);
    ReadResult r;
    r.location = std::move(now.location);
    r.contentType = std::move(now.contentType);
    // The height that was read together with the links, for the caller to compare with the extent
    // of earlier rounds.
    r.extent = m.value(QStringLiteral("extent")).toDouble();
    const QVariantList log = m.value(QStringLiteral("log")).toList();
    const QVariantList texts = m.value(QStringLiteral("texts")).toList();
    r.links.reserve(static_cast<std::size_t>(log.size()) + now.links.size());
    for (qsizetype i = 0; i < log.size(); ++i) {
        // Noted links come from the script's a.href and are put in address-bar form like the
        // snapshot's own.
        r.links.push_back(addressBarForm(utf8Text(log[i].toString())));
        if (options.anchorTexts)
            r.anchorTexts.push_back(i < texts.size() ? utf8Text(texts[i].toString()) : std::string());
    }
    // The snapshot's links follow the noted ones as they are: an address found both ways appears
    // twice, since nothing here removes duplicates.
    r.links.insert(r.links.end(), std::make_move_iterator(now.links.begin()), std::make_move_iterator(now.links.end()));
    r.anchorTexts.insert(r.anchorTexts.end(), std::make_move_iterator(now.anchorTexts.begin()),
                         std::make_move_iterator(now.anchorTexts.end()));
    return r;
}

} // namespace lt
