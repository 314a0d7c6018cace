#include "search/engine/PageLinks.h"
#include "search/engine/LinkTextScript.h"

#include "base/Error.h"
#include "search/LineAddress.h"
#include "search/engine/AddressForm.h"
#include "text/LineReader.h"
#include "text/TextEncoding.h"

#include <QVariant>
#include <algorithm>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace lt {

namespace {

// Both run in the isolated world, whose globals belong to one document: a
// new document starts without the mark, and the page cannot redefine what
// the scripts use.
const char* const kMarkScript = "window.__ltShown = String(location.href); 0";

// The answer is ['same-document'], 'no-links', or the location followed by
// the document's media type and the links; with texts, by each link's
// address and its text. Read deep, a
// frame's or a shadow root's links stand where its element does: the walk
// goes into it before it goes on.
const char* const kSnapshotScript = R"JS(
(function (withLinks, texts, deep, longest) {
    if (window.__ltShown !== undefined && window.__ltShown === String(location.href))
        return ['same-document'];
    if (location.protocol === 'chrome-error:')
        return ['same-document'];
    if (!withLinks)
        return [String(location.href)];
    var links = document.links;
    if (!links)
        return 'no-links';
    if (!texts && !deep) {
        var all = new Array(links.length + 2);
        all[0] = String(location.href);
        all[1] = String(document.contentType);
        for (var i = 0; i < links.length; ++i)
            all[i + 2] = String(links[i].href);
        return all;
    }
    var out = [String(location.href), String(document.contentType)];
    function text(a) {
        return __ltLinkText(a, longest);
    }
    function add(a) {
        out.push(String(a.href));
        if (texts)
            out.push(text(a));
    }
    if (!deep) {
        for (var i = 0; i < links.length; ++i)
            add(links[i]);
        return out;
    }
    var html = 'http://www.w3.org/1999/xhtml';
    // What document.links holds, in tree order, with frames whose document
    // this one may reach (contentDocument is null across origins) and open
    // shadow roots read where they stand.
    function walk(root) {
        var w = (root.ownerDocument || root).createTreeWalker(root, 1);
        for (var e = w.nextNode(); e; e = w.nextNode()) {
            if (e.namespaceURI === html) {
                var name = e.localName;
                if ((name === 'a' || name === 'area') && e.hasAttribute('href')) {
                    add(e);
                } else if (name === 'iframe' || name === 'frame') {
                    var d = e.contentDocument;
                    if (d)
                        walk(d);
                }
            }
            if (e.shadowRoot)
                walk(e.shadowRoot);
        }
    }
    walk(document);
    return out;
})(%1, %2, %3, %4)
)JS";

QString snapshotScript(bool withLinks, const SnapshotOptions& options)
{
    auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    return QString::fromLatin1(kSnapshotScript)
        .arg(flag(withLinks), flag(options.anchorTexts), flag(options.deep), QString::number(kAnchorTextLength));
}

// The address as text: every byte that is not UTF-8 (one the list's
// encoding could not read) as its escape, so the server gets it as the list
// has it.
QString addressText(const std::string& address)
{
    const std::string text = escapeNonUtf8Bytes(address);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::string utf8Text(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

QUrl urlForAddress(const std::string& address)
{
    const QString text = addressText(address);
    QUrl url;
    if (namesItsScheme(address)) {
        url = QUrl(text);
    } else {
        // As an address bar reads what is typed without a scheme: a web
        // address ("http://" added; never the "ftp" it guesses for ftp.*
        // hosts) or a local file's path.
        url = QUrl::fromUserInput(text);
        if (url.scheme() == QLatin1String("ftp"))
            url.setScheme(QStringLiteral("http"));
    }
    // The engine drops a longer URL without a word, which would leave the
    // page before on screen: it is refused like any malformed address.
    if (!url.isValid() || url.isRelative() || static_cast<std::size_t>(url.toEncoded().size()) > kLongestAddress)
        url = QUrl(QStringLiteral("about:blank"));
    return url;
}

std::optional<std::string> loadProblem(const std::string& address)
{
    if (std::optional<std::string> problem = addressProblem(address))
        return problem;
    if (address.empty() || foldCase(address) == "about:blank")
        return std::nullopt;
    if (urlForAddress(address) == QUrl(QStringLiteral("about:blank")))
        return namesItsScheme(address) || address[0] == '/' ? "not an address" : "bad host name";
    return std::nullopt;
}

void markShownDocument(QWebEnginePage& page)
{
    page.runJavaScript(QString::fromLatin1(kMarkScript), QWebEngineScript::ApplicationWorld);
}

void requestLocation(QWebEnginePage& page, std::function<void(const QVariant&)> answer)
{
    static const QString script = snapshotScript(false, {});
    page.runJavaScript(script, QWebEngineScript::ApplicationWorld, std::move(answer));
}

void requestSnapshot(QWebEnginePage& page, std::function<void(const QVariant&)> answer)
{
    requestSnapshot(page, {}, std::move(answer));
}

const QString& snapshotScriptSource(const SnapshotOptions& options)
{
    // One script each, made once.
    static const QString scripts[4] = {snapshotScript(true, {false, false}), snapshotScript(true, {true, false}),
                                       snapshotScript(true, {false, true}), snapshotScript(true, {true, true})};
    return scripts[(options.anchorTexts ? 1 : 0) + (options.deep ? 2 : 0)];
}

void requestSnapshot(QWebEnginePage& page, const SnapshotOptions& options,
                     std::function<void(const QVariant&)> answer)
{
    // The reading is an expression; what it calls is declared before it.
    static const QString linkText = QString::fromLatin1(kLinkTextScript);
    page.runJavaScript(linkText + snapshotScriptSource(options), QWebEngineScript::ApplicationWorld,
                       std::move(answer));
}

PageSnapshot snapshotFromAnswer(const QVariant& value, const SnapshotOptions& options)
{
    if (value.typeId() == QMetaType::QString && value.toString() == QLatin1String("no-links"))
        throw Error("Method 'links' not supported by automation object");
    if (value.typeId() != QMetaType::QVariantList)
        throw Error("The page's links cannot be read: the document did not answer");
    const QVariantList list = value.toList();
    PageSnapshot snapshot;
    if (list.size() == 1 && list[0].toString() == QLatin1String("same-document"))
        return snapshot;
    if (list.isEmpty())
        throw Error("The page's links cannot be read: the document did not answer");
    // The location alone, when the links were not asked for.
    snapshot.location = addressBarForm(utf8Text(list[0].toString()));
    if (list.size() > 1)
        snapshot.contentType = utf8Text(list[1].toString());
    const qsizetype step = options.anchorTexts ? 2 : 1;
    snapshot.links.reserve(static_cast<std::size_t>(std::max<qsizetype>(list.size() - 2, 0) / step));
    if (options.anchorTexts)
        snapshot.anchorTexts.reserve(snapshot.links.capacity());
    for (qsizetype i = 2; i < list.size(); i += step) {
        snapshot.links.push_back(addressBarForm(utf8Text(list[i].toString())));
        if (options.anchorTexts)
            snapshot.anchorTexts.push_back(i + 1 < list.size() ? utf8Text(list[i + 1].toString()) : std::string());
    }
    return snapshot;
}

} // namespace lt
