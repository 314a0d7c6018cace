/*
 * Watches how far a page in the engine has come, so that it can be judged ready for its links.
 * installReadinessWatch adds two scripts run as each document is created: kRequestMarks in the
 * page's main world, which leaves performance marks for each data request and keeps the page's
 * timers, and kDocumentWatch in the isolated application world, which records loading scripts,
 * parse, load and link changes in window.__ltWatch. requestProbe later runs kProbe in that
 * isolated world; it reads the marks and asks the main world for its timers through a pair of
 * document events, since the two worlds share the document but not their variables.
 * probeFromAnswer turns its JSON text into a ProbeAnswer.
 */
#include "parallel/engine/ReadinessProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace lt {

namespace {

// In the page's world, before its own scripts, what only that world sees:
// - fetch(), XMLHttpRequest and the reading of a fetch's body mark each
//   request as it goes out ("…>id address") and as it answers ("…<id") or
//   fails ("…<id!": refused, blocked, cancelled);
// - the timers (setTimeout, setInterval) and animation frames the page sets
//   are kept, each with when it is due and when its chain began (a timer
//   set while a timer or frame runs continues that one's chain), and told
//   as JSON text ([due in ms, ms from its chain's start to its due time])
//   in answer to a '__lt.timers' event on the document.
// The originals are taken first, so the page redefining them later changes
// nothing; each is replaced by a proxy of itself, which keeps its name and
// length, and whose text Function.prototype.toString gives as the
// original's.
const char* const kRequestMarks = R"JS(
(function () {
    var P = window.performance, D = document;
    if (!P || !P.mark || !window.Proxy || window.__ltMarks)
        return;
    Object.defineProperty(window, '__ltMarks', {value: true});
    var mark = P.mark.bind(P), now = P.now.bind(P), apply = Reflect.apply, from = Array.from;
    var stringify = JSON.stringify, Custom = CustomEvent, dispatch = EventTarget.prototype.dispatchEvent;
    var originals = new WeakMap(), next = 0;
    function wrap(o, name, trap) {
        var f = o && o[name];
        if (typeof f !== 'function')
            return;
        var p = new Proxy(f, {apply: trap});
        originals.set(p, f);
        o[name] = p;
    }
    wrap(Function.prototype, 'toString', function (f, self, args) {
        return apply(f, originals.has(self) ? originals.get(self) : self, args);
    });
    function address(u) {
        try {
            var x = new URL(String(u), location.href);
            return x.origin + x.pathname;
        } catch (e) {
            return String(u);
        }
    }
    function start(a) {
        var id = ++next;
        try { mark('__lt.req>' + id + ' ' + a); } catch (e) {}
        return id;
    }
    function end(id, ok) {
        try { mark('__lt.req<' + id + (ok ? '' : '!')); } catch (e) {}
    }
    function marked(id, f, self, args) {
        var p;
        try {
            p = apply(f, self, args);
        } catch (e) {
            end(id, false);
            throw e;
        }
        p.then(function () { end(id, true); }, function () { end(id, false); });
        return p;
    }
    wrap(window, 'fetch', function (f, self, args) {
        var input = args[0];
        var id = start(address(input && typeof input === 'object' && 'url' in input ? input.url : input));
        return marked(id, f, self === undefined || self === null ? window : self, args);
    });
    // A body comes after its answer's head, and what it brings is drawn after it.
    var R = window.Response && Response.prototype;
    ['arrayBuffer', 'blob', 'formData', 'json', 'text'].forEach(function (name) {
        wrap(R, name, function (f, self, args) {
            return marked(start(address(self && self.url) + '#body'), f, self, args);
        });
    });
    var X = window.XMLHttpRequest && XMLHttpRequest.prototype, urls = new WeakMap();
    wrap(X, 'open', function (f, self, args) {
        urls.set(self, args[1]);
        return apply(f, self, args);
    });
    wrap(X, 'send', function (f, self, args) {
        var id = start(address(urls.get(self))), done = false;
        function finish() {
            if (!done) {
                done = true;
                end(id, self.status !== 0);
            }
        }
        self.addEventListener('loadend', finish);
        try {
            return apply(f, self, args);
        } catch (e) {
            finish();
            throw e;
        }
    });

    var timers = new Map(), frames = new Map(), chain = -1;
    function run(fn, self, args, c) {
        var outer = chain;
        chain = c;
        try {
            return apply(fn, self, args);
        } finally {
            chain = outer;
        }
    }
    // An entry: [due, its chain's start, whether its running is seen].
    function timer(repeat) {
        return function (f, self, args) {
            var fn = args[0], delay = +args[1] > 0 ? +args[1] : 0, c = chain >= 0 ? chain : now(), id;
            if (typeof fn === 'function') {
                args = from(args);
                args[0] = function () {
                    var t = timers.get(id);
                    if (t && repeat)
                        t[0] = now() + delay;
                    else
                        timers.delete(id);
                    return run(fn, this, arguments, c);
                };
            }
            id = apply(f, self, args);
            timers.set(id, [now() + delay, c, typeof fn === 'function']);
            return id;
        };
    }
    function frame(f, self, args) {
        var fn = args[0], c = chain >= 0 ? chain : now(), id;
        if (typeof fn !== 'function')
            return apply(f, self, args);
        args = from(args);
        args[0] = function () {
            frames.delete(id);
            return run(fn, this, arguments, c);
        };
        id = apply(f, self, args);
        frames.set(id, [now() + 16, c, true]);
        return id;
    }
    function clear(map) {
        return function (f, self, args) {
            map.delete(+args[0]);
            return apply(f, self, args);
        };
    }
    wrap(window, 'setTimeout', timer(false));
    wrap(window, 'setInterval', timer(true));
    wrap(window, 'clearTimeout', clear(timers));
    wrap(window, 'clearInterval', clear(timers));
    wrap(window, 'requestAnimationFrame', frame);
    wrap(window, 'cancelAnimationFrame', clear(frames));
    D.addEventListener('__lt.timers', function () {
        var t = now(), out = [];
        function add(v, k, m) {
            // A timer of text runs unseen: once due, it is taken for run.
            if (!v[2] && v[0] < t)
                m.delete(k);
            else
                out.push([v[0] - t, v[0] - v[1]]);
        }
        timers.forEach(add);
        frames.forEach(add);
        out.sort(function (a, b) { return a[1] - b[1]; });
        apply(dispatch, D, [new Custom('__lt.timers<', {detail: stringify(out.slice(0, 8))})]);
    });
})();
)JS";

// In the isolated world, before the page's scripts: the scripts the
// document loads (until their load or error), its DOMContentLoaded and load
// event, and the last change of its links (a link added, removed or given
// another href) or script loaded; and whether a frame has passed since
// that change with no other (still), which a page that changes its links
// in every frame never is.
const char* const kDocumentWatch = R"JS(
(function () {
    if (window.__ltWatch)
        return;
    var s = window.__ltWatch = {parsed: false, change: 0, scripts: new Map(), seen: 0, still: false};
    var frame = window.requestAnimationFrame.bind(window), armed = false;
    function arm() {
        armed = true;
        var at = s.change;
        frame(function () {
            armed = false;
            if (s.change === at)
                s.still = true;
            else
                arm();
        });
    }
    s.changed = function (at) {
        s.change = Math.max(s.change, at);
        s.still = false;
        if (!armed)
            arm();
    };
    var runs = {'': 1, 'text/javascript': 1, 'application/javascript': 1, 'module': 1,
                'text/ecmascript': 1, 'application/ecmascript': 1};
    document.addEventListener('DOMContentLoaded', function () {
        // Run before the page's own handlers, which the same task runs next.
        s.parsed = true;
        s.changed(performance.now());
    }, true);
    window.addEventListener('load', function () { s.changed(performance.now()); }, true);
    function watchScript(n) {
        if (!n.src || n.noModule || !runs[String(n.type).toLowerCase()] || s.scripts.has(n))
            return;
        s.scripts.set(n, [performance.now(), String(n.src)]);
        var done = function () {
            s.scripts.delete(n);
            s.changed(performance.now());
        };
        n.addEventListener('load', done);
        n.addEventListener('error', done);
    }
    function holdsLinks(n) {
        return n.nodeType === 1 && (n.matches('a[href],area[href]') || !!n.querySelector('a[href],area[href]'));
    }
    new MutationObserver(function (records) {
        var now = performance.now(), changed = false;
        for (var i = 0; i < records.length; ++i) {
            var r = records[i];
            if (r.type === 'attributes') {
                changed = changed || r.target.matches('a,area');
                continue;
            }
            for (var j = 0; j < r.addedNodes.length; ++j) {
                var n = r.addedNodes[j];
                if (n.nodeType !== 1)
                    continue;
                if (n.tagName === 'SCRIPT') {
                    watchScript(n);
                } else if (n.firstElementChild) {
                    var inner = n.getElementsByTagName('script');
                    for (var k = 0; k < inner.length; ++k)
                        watchScript(inner[k]);
                }
                changed = changed || holdsLinks(n);
            }
            for (var j = 0; j < r.removedNodes.length; ++j)
                changed = changed || holdsLinks(r.removedNodes[j]);
        }
        if (changed)
            s.changed(now);
    }).observe(document, {childList: true, subtree: true, attributes: true, attributeFilter: ['href']});
})();
)JS";

// The answer: 'earlier', 'unwatched', or the state as JSON text. With
// frames, the frames the document may reach, at any depth, count as the
// document does: their scripts, data requests and link changes hold it, and
// so does one still waiting for its document of this origin.
const char* const kProbe = R"JS(
(function (frames) {
    if (window.__ltShown !== undefined)
        return 'earlier';
    if (!window.__ltWatch)
        return 'unwatched';
    var now = performance.now(), open = [], answered = [], timers = [], parsed = true, still = true, quietSince = 0;
    // The timers and frames its own world keeps (none once document.open()
    // has dropped the listener that tells them).
    function timersOf(d) {
        var told = null;
        function take(e) { told = e.detail; }
        d.addEventListener('__lt.timers<', take);
        d.dispatchEvent(new CustomEvent('__lt.timers'));
        d.removeEventListener('__lt.timers<', take);
        try {
            timers = timers.concat(JSON.parse(told || '[]'));
        } catch (e) {
        }
    }
    // One document's state; shift puts its times on this document's clock.
    function look(w, s, shift) {
        timersOf(w.document);
        var starts = new Map(), last = s.seen;
        var marks = w.performance.getEntriesByType('mark');
        for (var i = 0; i < marks.length; ++i) {
            var m = marks[i], n = m.name;
            if (n.lastIndexOf('__lt.req>', 0) === 0) {
                var blank = n.indexOf(' ');
                starts.set(n.slice(9, blank), [m.startTime, n.slice(blank + 1)]);
            } else if (n.lastIndexOf('__lt.req<', 0) === 0) {
                var failed = n.charAt(n.length - 1) === '!';
                var id = n.slice(9, failed ? -1 : undefined), st = starts.get(id);
                if (st) {
                    starts.delete(id);
                    if (m.startTime > s.seen) {
                        if (!failed)
                            answered.push([st[1], m.startTime - st[0]]);
                        last = Math.max(last, m.startTime);
                    }
                }
            }
        }
        s.seen = last;
        parsed = parsed && s.parsed;
        still = still && s.still;
        // What a data answer brings is added to the document just after it.
        quietSince = Math.max(quietSince, s.change + shift, last + shift);
        starts.forEach(function (v) { open.push([v[1], now - v[0] - shift, 0]); });
        s.scripts.forEach(function (v) { open.push([v[1], now - v[0] - shift, 1]); });
    }
    function inner(w) {
        for (var i = 0; i < w.length; ++i) {
            try {
                var f = w[i], at = String(f.location.href), e = f.frameElement;
                if (at === 'about:blank') {
                    // Its document has not come yet.
                    if (e && e.getAttribute('src') && new URL(e.src).origin === w.location.origin)
                        parsed = false;
                } else if (f.__ltWatch) {
                    look(f, f.__ltWatch, f.performance.timeOrigin - performance.timeOrigin);
                } else if (f.document.readyState === 'loading') {
                    // Come, but not its first element yet, with which the
                    // watch starts.
                    parsed = false;
                }
                inner(f);
            } catch (x) {
                // A frame of another origin, or one without an address.
            }
        }
    }
    look(window, window.__ltWatch, 0);
    if (frames)
        inner(window);
    var nav = performance.getEntriesByType('navigation')[0];
    return JSON.stringify({parsed: parsed, loaded: document.readyState === 'complete', still: still,
                           quiet: parsed ? now - quietSince : 0, open: open, answered: answered, timers: timers,
                           document: nav ? Math.max(0, nav.responseStart - nav.requestStart) : 0,
                           links: document.links ? document.links.length : 0});
})(%1)
)JS";

// DocumentCreation runs the script before any of the document's own, which the wrapping of fetch
// and timers needs to catch the page's first calls; frames sets whether each frame's documents get
// it too.
QWebEngineScript script(const char* name, const char* source, quint32 world, bool frames)
{
    QWebEngineScript s;
    s.setName(QString::fromLatin1(name));
    s.setSourceCode(QString::fromLatin1(source));
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(world);
    s.setRunsOnSubFrames(frames);
    return s;
}

std::string toText(const QJsonValue& v)
{
    // A value that is not a string gives an empty text.
    return v.toString().toStdString();
}

} // namespace

// Must be installed before the page loads the documents to be probed: a document created earlier
// has no __ltWatch and its probe answers 'unwatched'.
void installReadinessWatch(QWebEnginePage& page, bool frames)
{
    // Main world: its wrappers replace the page's own fetch, XMLHttpRequest, body readers and
    // timer functions, and window.__ltMarks keeps them from being wrapped twice in one document.
    page.scripts().insert(
        script("linktrawler-request-marks", kRequestMarks, QWebEngineScript::MainWorld, frames));
    // Application world, where the page cannot reach __ltWatch. Its still flag is set by a frame
    // callback that finds s.change as it was when armed; a change in the meantime arms another
    // frame.
    page.scripts().insert(
        script("linktrawler-document-watch", kDocumentWatch, QWebEngineScript::ApplicationWorld, frames));
}

// The answer comes later, through runJavaScript's callback, once the engine has run the probe.
void requestProbe(QWebEnginePage& page, bool frames, std::function<void(const ProbeAnswer&)> answer)
{
    // Both texts are made once: %1 becomes the frames flag, so with false the probe looks only at
    // the top document and never walks its frames.
    static const QString sources[2] = {QString::fromLatin1(kProbe).arg(QLatin1String("false")),
                                       QString::fromLatin1(kProbe).arg(QLatin1String("true"))};
    // Run in the application world, where __ltWatch lives. Marks made in the main world are read
    // from the document's performance timeline, and timers come through the '__lt.timers' event,
    // answered by '__lt.timers<' during the dispatch with at most 8 entries per document, shortest
    // chain first.
    page.runJavaScript(sources[frames ? 1 : 0], QWebEngineScript::ApplicationWorld,
                       [answer = std::move(answer)](const QVariant& v) { answer(probeFromAnswer(v)); });
}

// Reads kProbe's answer. 'unwatched' is told apart; 'earlier', any text that is not a JSON object,
// or an empty object returns a as constructed, with no field set.
ProbeAnswer probeFromAnswer(const QVariant& value)
{
    ProbeAnswer a;
    const QString text = value.toString();
    if (text == QLatin1String("unwatched")) {
        a.document = ProbeDocument::Unwatched;
        return a;
    }
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    if (o.isEmpty())
        return a;
    // Fields below come from one look at each watched document; a frame's times go on the top
    // document's clock by adding the difference of the two timeOrigins: a frame whose origin is
    // 300 ms later reports a change at its 100 ms as 400 ms.
    a.document = ProbeDocument::Watched;
    // parsed is false while any watched document is unparsed, a frame still at about:blank has a
    // src of its parent's origin, or a frame with no watch is still loading; frames of other
    // origins throw and are skipped.
    a.probe.parsed = o.value(QLatin1String("parsed")).toBool();
    // quiet is the time since the latest link change, script end, parse or load event and answered
    // request over all watched documents, and 0 until all are parsed: change at 1200 ms, last
    // answer at 1500 ms, probe at 2000 ms gives 500.
    a.probe.quietMs = o.value(QLatin1String("quiet")).toDouble();
    // document.links counts the a and area elements with an href in the top document only.
    a.probe.links = static_cast<std::int64_t>(o.value(QLatin1String("links")).toDouble());
    // open lists requests marked as sent with no end mark yet and scripts neither loaded nor
    // failed, each [address, age in ms, 1 for a script]; a request address is origin and path
    // only, with '#body' added for a body read.
    for (const QJsonValue& e : o.value(QLatin1String("open")).toArray()) {
        // A field missing from an entry reads as empty text or 0.
        const QJsonArray f = e.toArray();
        a.probe.open.push_back({toText(f.at(0)), f.at(1).toDouble(), f.at(2).toInt() != 0});
    }
    // answered holds only requests that ended without failing after the previous probe's last seen
    // mark, each [address, ms from start to end]: the seen time kept in __ltWatch makes each
    // answer count once, while quiet still counts from it.
    for (const QJsonValue& e : o.value(QLatin1String("answered")).toArray()) {
        const QJsonArray f = e.toArray();
        a.probe.answered.push_back({toText(f.at(0)), f.at(1).toDouble()});
    }
    // A missing loaded or still is taken as true, while a missing parsed above reads as false.
    a.probe.loaded = o.value(QLatin1String("loaded")).toBool(true);
    a.probe.still = o.value(QLatin1String("still")).toBool(true);
    // Each timer is [ms until due, ms from its chain's start to its due time]: one set at 100 ms
    // in a chain begun at 0 with a 1000 ms delay, probed at 900 ms, is [200, 1100]. A timer set
    // while a timer or frame runs continues that chain, so a page that keeps re-setting itself
    // shows ever longer chains; an animation frame is taken as due 16 ms after it was asked for.
    for (const QJsonValue& e : o.value(QLatin1String("timers")).toArray()) {
        const QJsonArray f = e.toArray();
        a.probe.timers.push_back({f.at(0).toDouble(), f.at(1).toDouble()});
    }
    // document is the time from the navigation's request start to its response start, never below
    // 0, and 0 without a navigation entry.
    a.probe.documentMs = o.value(QLatin1String("document")).toDouble();
    return a;
}

} // namespace lt
