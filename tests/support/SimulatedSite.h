#pragma once
// A site of many kinds of pages, as linktrawl meets them on the web, each
// page a pure function of a seed and its number, served on 127.0.0.1 with
// what linktrawl must make of every line of its list.
#include "HttpTestServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lt::test {

class SimulatedSite {
public:
    enum class Kind {
        // Links in the HTML, one added at DOMContentLoaded, more after a
        // data request the server answers 100-800 ms later.
        Ordinary,
        // As Ordinary, plus a request to the same server never answered.
        LongPoll,
        // Six of those: every connection a page may open to its server.
        SixLongPolls,
        // As Ordinary, plus an event stream held open by the same server.
        OwnEventStream,
        // The same from the other server.
        OtherEventStream,
        // A script loops for ever in the middle of the document.
        HangAtOnce,
        // A script loops for ever 50 ms after DOMContentLoaded.
        HangAfterLoad,
        // A pagehide handler loops for ever: the page is read as any other.
        HangWhenLeft,
        // <meta http-equiv="refresh" content="1">.
        Refreshing,
        // 302 to an ordinary page.
        Redirect,
        // 404 whose page has a menu of links.
        NotFoundMenu,
        // 503 twice, then the page.
        BusyThenThere,
        NoContent,
        Download,
        Pdf,
        // Allocates without end right after DOMContentLoaded.
        Memory,
    };
    static constexpr int kKinds = static_cast<int>(Kind::Memory) + 1;
    static const char* name(Kind kind);

    enum class Report { Must, May, MustNot };

    struct Line {
        Kind kind = Kind::Ordinary;
        std::string address;
        // Where the links are found: address, or where it sends to.
        std::string page;
        // As linktrawl writes them: absolute, scheme and host in lower
        // case, http:// only, repeats ignoring case dropped, in order.
        std::vector<std::string> links;
        Report report = Report::MustNot;
        // GETs of address that a run makes, where they are known.
        std::optional<int> gets;
        // What the page does, for messages.
        std::string about;
        // What its scripts ask the site's server for, for messages.
        std::vector<std::string> requests;
    };

    // Pages 1..pages of seed, served until the site is destroyed.
    SimulatedSite(std::uint64_t seed, int pages);
    SimulatedSite(const SimulatedSite&) = delete;
    SimulatedSite& operator=(const SimulatedSite&) = delete;

    std::uint64_t seed() const { return seed_; }
    int size() const { return static_cast<int>(lines_.size()); }
    // Line n of the list, from 1.
    const Line& line(int n) const { return lines_.at(static_cast<std::size_t>(n - 1)); }
    Kind kind(int n) const { return line(n).kind; }
    // One address a line, LF ended.
    std::string listText() const;
    // GETs of an address (of the site's server) so far.
    int gets(const std::string& address) const;

    HttpTestServer& server() { return site_; }
    HttpTestServer& otherServer() { return other_; }

private:
    void addPage(int n);
    // Answers at path of the site's server, its GETs counted: answer is
    // given how many there have been, this one too.
    void serve(const std::string& path, std::function<HttpTestServer::Response(const HttpTestServer::Request&, int)> answer);
    void serve(const std::string& path, HttpTestServer::Response response);

    std::uint64_t seed_;
    HttpTestServer site_;
    HttpTestServer other_;
    std::vector<Line> lines_;
    mutable std::mutex mutex_;
    std::map<std::string, int> gets_;
};

} // namespace lt::test
