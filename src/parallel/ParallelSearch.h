#pragma once
#include "parallel/LineSource.h"
#include "parallel/PageSlots.h"
#include "parallel/ParallelSettings.h"
#include "parallel/RenderProof.h"
#include "search/FoundSet.h"
#include "search/LineRecord.h"
#include "search/LinkFilter.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lt {

// Receives the pages in list order.
class ParallelSearchSink {
public:
    virtual ~ParallelSearchSink() = default;
    // The page's accepted links, each once, and the visible text of each
    // when the slots read them (else none); may raise (a failed output),
    // which ends the search with this line not done.
    virtual void pageHarvested(std::int64_t line, const std::string& location,
                               const std::vector<std::string>& accepted,
                               const std::vector<std::string>& anchorTexts) = 0;
    virtual void pageUnreadable(std::int64_t line, const std::string& address, const std::string& error) = 0;
    // Nothing had loaded when the page's time was up; it is then harvested
    // as it stood, which gives nothing.
    virtual void pageNotLoaded(std::int64_t /*line*/, const std::string& /*address*/) {}
    // The page's own load failed (an HTTP error status); the document that
    // came with it is harvested next.
    virtual void pageFailed(std::int64_t /*line*/, const std::string& /*address*/, const std::string& /*why*/) {}
    // After the calls above for a line, what became of it: every line the
    // search consumed, in list order. A line whose page had not loaded in
    // its time is Failed without a reason: the sink knows the time.
    virtual void lineEnded(const LineRecord& /*record*/) {}
    // Every page handed out is done: the list is at its end, or the search
    // was stopped.
    virtual void searchEnded() = 0;
};

// Why a line whose load showed no document of its own (a download, an
// answer without content) is no page read.
inline constexpr const char* kNoPageOfItsOwn = "it showed no page of its own (a download, or an answer without content)";

// The search with several pages in flight. Lines are read in order and
// handed to free slots; pages finish in any order but reach the sink in list
// order, each harvested by the shared filter rules. The position is the
// number of lines from the top whose pages are done and reached the sink, so
// a search continued from it neither skips nor repeats a line.
class ParallelSearch {
public:
    // The next address of the list (the text before its first blank), or
    // nothing at the end; raises when the list cannot be read.
    using AddressSource = std::function<std::optional<std::string>()>;

    // lookahead: how many lines past the position may be in flight or
    // waiting for an earlier page, at least one per slot.
    ParallelSearch(AddressSource next, PageSlots& slots, const LinkFilter& filter, ParallelSearchSink& sink,
                   std::int64_t lookahead = 0);
    // The lines of source (a crawl's), which must outlive the search.
    ParallelSearch(LineSource& source, PageSlots& slots, const LinkFilter& filter, ParallelSearchSink& sink,
                   std::int64_t lookahead = 0);
    // The source has a line it had not (NotYet) before: hands it out.
    void resume();

    // Why a line's address can be no page (addressProblem by default); such
    // a line is reported in its place and takes no slot.
    using AddressCheck = std::function<std::optional<std::string>(const std::string& address)>;
    void setAddressCheck(AddressCheck check) { check_ = std::move(check); }

    // How each line's page is read (--render): by the browser (Always),
    // over HTTP (Never), or as proof says of its site (Auto), whose proof
    // learns, in line order, what every page read both ways showed.
    // browserOnly: every page is the browser's (--scroll, --click).
    void setReading(ParallelSettings::Render render, RenderProof* proof, bool browserOnly);
    // Each line's record tells how long its page's stages took (--stages).
    void setStages(bool on) { stages_ = on; }

    // linesDone: lines consumed already (a continued search).
    void start(std::int64_t linesDone);
    // Hands out no more lines; the pages in flight are still harvested,
    // those that come back undone are left for a continued search.
    void stop();
    // Ends the search at once: the pages in flight are left undone, and the
    // position stays before the first of them.
    void abandon();
    // A slot's outcome (the owner routes the slots' done handler here).
    // Raises what the sink or the list raises; the search has then ended.
    void pageDone(int slot, PageOutcome outcome);

    std::int64_t position() const { return position_; }
    // Pages reported: unreadable, not loaded, or failed with a status.
    std::int64_t unreadablePages() const { return unreadable_; }
    bool listEnded() const { return listEnded_; }
    bool ended() const { return ended_; }
    // Lines in flight, for a progress line.
    int busySlots() const;

private:
    struct InFlight {
        std::int64_t line = 0;
        LineSource::Line source;
        Reading reading = Reading::Browser;
        // The reading is decided; else it is asked for as the line gets
        // its slot, when what the sites proved is newer.
        bool decided = false;
        // Why a line for plain HTTP went to the browser.
        std::string whyBrowser = {};
    };
    struct Done {
        LineSource::Line source;
        PageOutcome outcome;
        bool skipped = false; // no address: nothing was loaded
        // Skipped by choice (robots.txt, a page read already): said in the
        // report only, and no failure.
        bool chosen = false;
    };

    void handOut();
    // handOut(); what the list raises ends the search and is raised.
    void handOutOrEnd();
    // A free slot: one of the browser's, or the first free one, a slot
    // without a page first (plain: the line is read over HTTP alone).
    std::optional<int> freeSlot(bool browser) const;
    void assign(int slot, InFlight line);
    Reading route(const std::string& address);
    // What route() would say, without counting the line.
    Reading peek(const std::string& address) const;
    // A page read both ways: whether its plain reading gives the browser's
    // output, after the filters, texts included when they are read; what
    // differed, in words.
    ReadingsCompared compare(PageOutcome& outcome, const std::vector<std::string>& keptTexts, std::string& what);
    void deliver();
    void checkEnd();

    std::unique_ptr<ListSource> list_; // when made from an AddressSource
    LineSource& source_;
    AddressCheck check_;
    ParallelSettings::Render render_ = ParallelSettings::Render::Always;
    RenderProof* proof_ = nullptr;
    bool browserOnly_ = false;
    bool stages_ = false;
    PageSlots& slots_;
    const LinkFilter& filter_;
    ParallelSearchSink& sink_;
    std::int64_t lookahead_;
    FoundSet found_;

    std::vector<std::optional<InFlight>> inFlight_;
    // Lines for the browser that wait for one of its slots, in line order.
    std::deque<InFlight> forBrowser_;
    std::map<std::int64_t, Done> waiting_; // done, behind an earlier page still in flight
    std::int64_t position_ = 0;
    std::int64_t nextLine_ = 1;
    std::int64_t unreadable_ = 0;
    // The first line that came back undone: nothing from it on is delivered.
    std::optional<std::int64_t> barrier_;
    bool stopping_ = false;
    bool listEnded_ = false;
    bool ended_ = false;
    bool started_ = false;
};

} // namespace lt
