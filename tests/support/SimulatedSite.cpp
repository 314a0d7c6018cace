#include "SimulatedSite.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace lt::test {

namespace {

using Kind = SimulatedSite::Kind;
using Report = SimulatedSite::Report;
using Response = HttpTestServer::Response;

// splitmix64: the same numbers from the same seed on every machine and
// standard library, which <random>'s distributions do not promise.
class Dice {
public:
    Dice(std::uint64_t seed, int n) : state_(mix(seed) ^ mix(0xA0761D6478BD642Full + static_cast<std::uint64_t>(n))) {}

    std::uint64_t next()
    {
        state_ += 0x9E3779B97F4A7C15ull;
        return mix(state_);
    }
    int below(int k) { return static_cast<int>(next() % static_cast<std::uint64_t>(k)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }

private:
    static std::uint64_t mix(std::uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

struct Weighted {
    Kind kind;
    int weight;
};

// Out of 100.
constexpr std::array<Weighted, SimulatedSite::kKinds> kWeights = {{
    {Kind::Ordinary, 30},
    {Kind::LongPoll, 7},
    {Kind::SixLongPolls, 4},
    {Kind::OwnEventStream, 5},
    {Kind::OtherEventStream, 5},
    {Kind::HangAtOnce, 3},
    {Kind::HangAfterLoad, 3},
    {Kind::HangWhenLeft, 5},
    {Kind::Refreshing, 5},
    {Kind::Redirect, 6},
    {Kind::NotFoundMenu, 6},
    {Kind::BusyThenThere, 5},
    {Kind::NoContent, 4},
    {Kind::Download, 4},
    {Kind::Pdf, 4},
    {Kind::Memory, 4},
}};

// Every 16 pages hold one of these, so a run of a list that long always has
// a line to report.
constexpr std::array<Kind, 4> kFaulty = {Kind::HangAtOnce, Kind::HangAfterLoad, Kind::NotFoundMenu, Kind::Memory};
constexpr int kFaultyEvery = 16;

Kind pickKind(Dice& dice, std::uint64_t seed, int n)
{
    if (static_cast<std::uint64_t>(n) % kFaultyEvery == seed % kFaultyEvery)
        return kFaulty[static_cast<std::size_t>(dice.below(static_cast<int>(kFaulty.size())))];
    int roll = dice.below(100);
    for (const Weighted& w : kWeights) {
        if (roll < w.weight)
            return w.kind;
        roll -= w.weight;
    }
    return Kind::Ordinary;
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

std::string escapeHtml(const std::string& s)
{
    std::string out;
    for (char c : s)
        out += c == '&' ? std::string("&amp;") : std::string(1, c);
    return out;
}

// The links of one page as they are made, and what linktrawl keeps of them.
class Links {
public:
    Links(std::string own, std::string other, std::string base)
        : own_(std::move(own)), other_(std::move(other)), base_(std::move(base))
    {
    }

    // A new href in one of the forms pages write; what it gives, if
    // anything, is kept in order. inHtml: written in an attribute, where
    // blanks around it are allowed.
    std::string make(Dice& dice, const std::string& tag, bool inHtml)
    {
        const std::string path = base_ + tag;
        switch (dice.below(inHtml ? 10 : 9)) {
        case 0:
        case 1:
            return keep(path, own_ + path);
        case 2:
            return keep(own_ + path, own_ + path);
        case 3:
            // The engine gives the scheme back in lower case...
            return keep("HTTP://" + own_.substr(7) + path, own_ + path);
        case 4:
            return keep(other_ + path, other_ + path);
        case 5:
            // ...and the host.
            return keep("http://Mirror.Example" + path, "http://mirror.example" + path);
        case 6: {
            const std::string tail = "?x=1&y=" + tag + "#Top";
            return keep(path + tail, own_ + path + tail);
        }
        case 7:
            // A repeat in other case is dropped.
            if (accepted_.empty())
                return keep(path, own_ + path);
            return upper(accepted_[static_cast<std::size_t>(dice.below(static_cast<int>(accepted_.size())))]);
        case 8:
            switch (dice.below(4)) {
            case 0: return keep("https://" + own_.substr(7) + path, "https://" + own_.substr(7) + path);
            case 1: return "mailto:" + tag + "@mirror.example";
            case 2: return "javascript:void(0)";
            default: return "ftp://files.example" + path;
            }
        default:
            return keep(" " + path + "\n", own_ + path);
        }
    }

    // count new links as HTML anchors.
    std::string anchors(Dice& dice, const std::string& prefix, int count)
    {
        std::string html;
        for (int i = 1; i <= count; ++i) {
            const std::string tag = prefix + std::to_string(i);
            html += "<a href='" + escapeHtml(make(dice, tag, true)) + "'>" + tag + "</a> ";
        }
        return html;
    }

    // count new hrefs as an array literal, of JavaScript or, with quote '"',
    // of JSON.
    std::string array(Dice& dice, const std::string& prefix, int count, char quote = '\'')
    {
        std::string text = "[";
        for (int i = 1; i <= count; ++i) {
            const std::string href = make(dice, prefix + std::to_string(i), false);
            text += (i > 1 ? "," : "") + std::string(1, quote) + href + quote;
        }
        return text + "]";
    }

    const std::vector<std::string>& accepted() const { return accepted_; }

private:
    std::string keep(const std::string& href, const std::string& link)
    {
        const std::string key = lower(link);
        if (std::find(seen_.begin(), seen_.end(), key) == seen_.end()) {
            seen_.push_back(key);
            accepted_.push_back(link);
        }
        return href;
    }

    std::string own_;
    std::string other_;
    std::string base_;
    std::vector<std::string> seen_;
    std::vector<std::string> accepted_;
};

// Links come from the document, then from DOMContentLoaded, then from data,
// each into a box of its own: their order on the page does not depend on
// which came first.
const std::string kBoxes = "<div id='dcl'></div><div id='late'></div>";
const std::string kAdd = "function add(box, href, text) { var a = document.createElement('a'); a.href = href; "
                         "a.textContent = text; document.getElementById(box).appendChild(a); }";

struct PageParts {
    std::string head;
    // The document's links, and what stands among them.
    std::string html;
    // Run at the end of the body.
    std::string scripts;
};

std::string document(const PageParts& parts, int n)
{
    return "<!doctype html><html><head><meta charset='utf-8'><title>page " + std::to_string(n) + "</title>" +
        parts.head + "</head><body><div id='html'>" + parts.html + "</div>" + kBoxes + "<script>" + kAdd +
        parts.scripts + "</script></body></html>";
}

// Adds links at DOMContentLoaded, then runs more.
std::string atDomContentLoaded(Dice& dice, Links& links, const std::string& more = {})
{
    const int count = dice.between(1, 2);
    const std::string hrefs = links.array(dice, "d", count);
    return "document.addEventListener('DOMContentLoaded', function () { " + hrefs +
        ".forEach(function (h, i) { add('dcl', h, 'dcl ' + i); }); " + more + "});";
}

// A data request (fetch or XMLHttpRequest) whose answer adds links.
std::string dataRequest(Dice& dice, const std::string& url)
{
    const std::string use = "function (list) { list.forEach(function (h, i) { add('late', h, 'data ' + i); }); }";
    if (dice.below(3) == 0)
        return "(function () { var x = new XMLHttpRequest(); x.open('GET', '" + url +
            "'); x.onload = function () { (" + use + ")(JSON.parse(x.responseText)); }; x.send(); })();";
    return "fetch('" + url + "').then(function (r) { return r.json(); }).then(" + use + ");";
}

} // namespace

const char* SimulatedSite::name(Kind kind)
{
    switch (kind) {
    case Kind::Ordinary: return "ordinary";
    case Kind::LongPoll: return "long poll";
    case Kind::SixLongPolls: return "six long polls";
    case Kind::OwnEventStream: return "event stream";
    case Kind::OtherEventStream: return "event stream from the other server";
    case Kind::HangAtOnce: return "hangs at once";
    case Kind::HangAfterLoad: return "hangs after DOMContentLoaded";
    case Kind::HangWhenLeft: return "hangs when left";
    case Kind::Refreshing: return "refreshes every second";
    case Kind::Redirect: return "302";
    case Kind::NotFoundMenu: return "404 with a menu";
    case Kind::BusyThenThere: return "503 twice, then there";
    case Kind::NoContent: return "204";
    case Kind::Download: return "download";
    case Kind::Pdf: return "PDF";
    case Kind::Memory: return "takes all memory";
    }
    return "?";
}

SimulatedSite::SimulatedSite(std::uint64_t seed, int pages) : seed_(seed)
{
    for (int n = 1; n <= pages; ++n)
        addPage(n);
}

std::string SimulatedSite::listText() const
{
    std::string text;
    for (const Line& l : lines_)
        text += l.address + "\n";
    return text;
}

int SimulatedSite::gets(const std::string& address) const
{
    std::lock_guard lock(mutex_);
    auto it = gets_.find(address);
    return it == gets_.end() ? 0 : it->second;
}

void SimulatedSite::serve(const std::string& path, std::function<Response(const HttpTestServer::Request&, int)> answer)
{
    const std::string address = site_.url(path);
    site_.serve(path, [this, address, answer = std::move(answer)](const HttpTestServer::Request& request) {
        int count = 0;
        {
            std::lock_guard lock(mutex_);
            count = request.method == "GET" ? ++gets_[address] : gets_[address];
        }
        return answer(request, count);
    });
}

void SimulatedSite::serve(const std::string& path, Response response)
{
    serve(path, [response = std::move(response)](const HttpTestServer::Request&, int) { return response; });
}

void SimulatedSite::addPage(int n)
{
    // Every draw of the dice in a statement of its own: the order in which
    // the operands of an expression are evaluated is the compiler's choice.
    Dice dice(seed_, n);
    const std::string k = std::to_string(n);
    const std::string path = "/page/" + k + ".html";
    const std::string own = "http://127.0.0.1:" + std::to_string(site_.port());
    Line line;
    line.kind = pickKind(dice, seed_, n);
    line.address = site_.url(path);
    line.page = line.address;
    line.about = name(line.kind);
    Links links(own, "http://127.0.0.1:" + std::to_string(other_.port()), "/page/" + k + "/");

    // The document's links, DOMContentLoaded's and the data's, answered at
    // dataPath after a pause; parts add to it.
    const std::string dataPath = "/page/" + k + "/data.json";
    auto ordinary = [&](PageParts parts) {
        const int count = dice.between(1, 5);
        parts.html = links.anchors(dice, "a", count) + parts.html;
        const std::string dcl = atDomContentLoaded(dice, links);
        const std::string request = dataRequest(dice, dataPath);
        parts.scripts = dcl + request + parts.scripts;
        Response data;
        data.contentType = "application/json";
        data.delayMs = dice.between(100, 800);
        const int fetched = dice.between(1, 3);
        data.body = links.array(dice, "f", fetched, '"');
        serve(dataPath, data);
        line.requests.push_back(dataPath);
        line.about += ", data after " + std::to_string(data.delayMs) + " ms";
        return document(parts, n);
    };
    // The document's links and DOMContentLoaded's, then more.
    auto plain = [&](const std::string& more = {}) {
        const int count = dice.between(1, 5);
        PageParts parts;
        parts.html = links.anchors(dice, "a", count);
        parts.scripts = atDomContentLoaded(dice, links, more);
        return parts;
    };
    Response never;
    never.neverAnswers = true;

    Response page;
    // For a page that changes from one request to the next.
    std::function<Response(const HttpTestServer::Request&, int)> answer;
    switch (line.kind) {
    case Kind::Ordinary:
        page.body = ordinary({});
        line.gets = 1;
        break;
    case Kind::LongPoll: {
        // Mostly at one address for all pages, which the engine learns not to
        // wait for; else at one of its own, waited for as long as any.
        const std::string poll = dice.below(4) == 0 ? "/page/" + k + "/poll" : "/poll?page=" + k;
        serve(poll.substr(0, poll.find('?')), never);
        page.body = ordinary({"", "", "fetch('" + poll + "').then(function () {}, function () {});"});
        line.about += ", polls " + poll;
        line.requests.push_back(poll);
        line.gets = 1;
        break;
    }
    case Kind::SixLongPolls:
        // No data request: the six polls hold every connection the page may
        // open to its server, and it would wait behind them as in a browser.
        serve("/poll", never);
        page.body = document(plain(), n);
        page.body.insert(page.body.rfind("</script>"), "for (var i = 0; i < 6; ++i) fetch('/poll?page=" + k +
                                                           "&i=' + i).then(function () {}, function () {});");
        line.gets = 1;
        break;
    case Kind::OwnEventStream:
    case Kind::OtherEventStream: {
        Response stream;
        stream.contentType = "text/event-stream";
        stream.body = "retry: 600000\n\ndata: hello\n\n";
        stream.neverEnds = true;
        stream.headers = {{"Access-Control-Allow-Origin", "*"}};
        std::string url = "/page/" + k + "/events";
        if (line.kind == Kind::OwnEventStream) {
            serve(url, stream);
            line.requests.push_back(url);
        } else {
            other_.serve("/events/" + k, stream);
            url = other_.url("/events/" + k);
        }
        page.body = ordinary({"", "", "new EventSource('" + url + "');"});
        line.gets = 1;
        break;
    }
    case Kind::HangAtOnce: {
        PageParts parts;
        const int before = dice.between(1, 3);
        parts.html = links.anchors(dice, "a", before) + "<script>for (;;) {}</script>";
        const int after = dice.between(0, 2);
        parts.html += links.anchors(dice, "b", after);
        page.body = document(parts, n);
        line.report = Report::Must;
        break;
    }
    case Kind::HangAfterLoad:
        page.body = document(plain("setTimeout(function () { for (;;) {} }, 50);"), n);
        line.report = Report::Must;
        break;
    case Kind::HangWhenLeft:
        page.body = ordinary({"", "", "addEventListener('pagehide', function () { for (;;) {} });"});
        line.gets = 1;
        break;
    case Kind::Refreshing: {
        // No data request: every second the page starts again.
        PageParts parts = plain();
        parts.head = "<meta http-equiv='refresh' content='1'>";
        page.body = document(parts, n);
        break;
    }
    case Kind::Redirect: {
        const std::string target = "/page/" + k + "/moved.html";
        Response moved;
        moved.body = ordinary({});
        serve(target, moved);
        page.status = 302;
        page.headers = {{"Location", dice.below(2) ? target : site_.url(target)}};
        line.page = site_.url(target);
        line.about += " to " + target;
        line.gets = 1;
        break;
    }
    case Kind::NotFoundMenu: {
        const int count = dice.between(1, 5);
        page.status = 404;
        page.body = "<!doctype html><html><body><h1>Not here</h1><nav>" + links.anchors(dice, "m", count) +
            "</nav></body></html>";
        line.report = Report::Must;
        line.gets = 1;
        break;
    }
    case Kind::BusyThenThere: {
        Response there;
        there.body = ordinary({});
        Response busy;
        busy.status = 503;
        // Not the page: its link is never written.
        busy.body = "<a href='/page/" + k + "/busy'>try later</a>";
        answer = [there, busy](const HttpTestServer::Request&, int gets) {
            // A HEAD after a 503 (for its Retry-After) gets what the GET
            // before it got.
            return gets <= 2 ? busy : there;
        };
        line.gets = 3;
        break;
    }
    case Kind::NoContent:
        page.status = 204;
        line.report = Report::May;
        break;
    case Kind::Download: {
        // Whatever it holds, a download is no page.
        PageParts parts;
        parts.html = "<a href='/page/" + k + "/inside'>inside</a>";
        page.body = document(parts, n);
        page.contentType = dice.below(2) ? "text/html; charset=utf-8" : "application/octet-stream";
        page.headers = {{"Content-Disposition", "attachment; filename=\"page" + k + ".html\""}};
        line.report = Report::May;
        break;
    }
    case Kind::Pdf:
        page.contentType = "application/pdf";
        page.body = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
        line.report = Report::May;
        break;
    case Kind::Memory: {
        // Buffers, which the memory bound ends, or a heap, which V8 gives up.
        // The buffers come at some 800 MiB a second, not as fast as they
        // can: the bound is looked at every 200 ms, and the machine is
        // shared.
        const bool buffers = dice.below(2) == 0;
        const std::string grab = buffers ? "var keep = []; for (;;) { keep.push(new Uint8Array(8 << 20).fill(7)); "
                                           "var t = Date.now(); while (Date.now() - t < 10) {} }"
                                         : "var keep = []; for (;;) keep.push(new Array(1 << 16).fill(keep.length));";
        PageParts parts;
        const int count = dice.between(1, 3);
        parts.html = links.anchors(dice, "a", count);
        parts.scripts = "document.addEventListener('DOMContentLoaded', function () { " + grab + " });";
        page.body = document(parts, n);
        line.about += buffers ? " (buffers)" : " (heap)";
        line.report = Report::Must;
        break;
    }
    }
    if (answer)
        serve(path, std::move(answer));
    else
        serve(path, page);
    // Pages whose renderer never gets to reading them, and what is no page,
    // give no links, whatever they hold.
    const bool read = line.kind != Kind::HangAtOnce && line.kind != Kind::HangAfterLoad &&
        line.kind != Kind::Memory && line.report != Report::May;
    if (read)
        line.links = links.accepted();
    lines_.push_back(line);
}

} // namespace lt::test
