/*
 * Runs a list's lines through a fixed set of page slots and hands each result to the sink in list
 * order. handOut pulls lines from the source up to the lookahead bound. It reports lines with no
 * usable address at once, picks each line's reading (browser, HTTP or both), and either assigns
 * the line to a free slot or queues it in forBrowser_. pageDone takes a slot's outcome and either
 * re-queues the line for the browser, marks the barrier for an undone page, or parks the result in
 * waiting_. deliver then drains waiting_ in order up to the barrier, and checkEnd tells the sink
 * once nothing is left. start must come first: resume and checkEnd do nothing until started_ is
 * set.
 */
#include "parallel/ParallelSearch.h"

#include "parallel/ReadingDifference.h"
#include "search/LineAddress.h"

#include <algorithm>

namespace lt {

// list_ is declared before source_, so it exists when source_ binds to it. The lookahead is raised
// to twice the slot count, e.g. 8 slots and lookahead 0 give 16.
ParallelSearch::ParallelSearch(AddressSource next, PageSlots& slots, const LinkFilter& filter,
                               ParallelSearchSink& sink, std::int64_t lookahead)
    : list_(std::make_unique<ListSource>(std::move(next))), source_(*list_),
      check_([](const std::string& a) { return addressProblem(a); }), slots_(slots), filter_(filter), sink_(sink),
      lookahead_(std::max<std::int64_t>(lookahead, 2 * slots.slotCount())),
      inFlight_(static_cast<std::size_t>(slots.slotCount()))
{
}

// The source is borrowed and list_ stays null.
ParallelSearch::ParallelSearch(LineSource& source, PageSlots& slots, const LinkFilter& filter,
                               ParallelSearchSink& sink, std::int64_t lookahead)
    : source_(source), check_([](const std::string& a) { return addressProblem(a); }), slots_(slots),
      filter_(filter), sink_(sink), lookahead_(std::max<std::int64_t>(lookahead, 2 * slots.slotCount())),
      inFlight_(static_cast<std::size_t>(slots.slotCount()))
{
}

void ParallelSearch::resume()
{
    if (!started_ || ended_)
        return;
    handOutOrEnd();
    checkEnd();
}

void ParallelSearch::handOutOrEnd()
{
    try {
        handOut();
    } catch (...) {
        stopping_ = true;
        ended_ = true;
        throw;
    }
}

int ParallelSearch::busySlots() const
{
    // Lines queued for a browser slot count as busy, so checkEnd does not end the search while
    // they wait.
    return static_cast<int>(std::count_if(inFlight_.begin(), inFlight_.end(), [](auto& f) { return f.has_value(); }))
        + static_cast<int>(forBrowser_.size());
}

std::optional<int> ParallelSearch::freeSlot(bool browser) const
{
    const int pages = slots_.browserSlots();
    const int count = static_cast<int>(inFlight_.size());
    // A line for plain HTTP leaves the browser's slots to the browser's lines.
    for (int n = 0; n < count; ++n) {
        // For a plain line the scan starts past the browser's slots and wraps around. For example,
        // with 2 browser slots of 5 the order is 2, 3, 4, 0, 1, so a browser slot is used only
        // when every HTTP-only slot is taken.
        const int slot = browser ? n : (n + pages) % count;
        if (browser && slot >= pages)
            break;
        if (!inFlight_[static_cast<std::size_t>(slot)])
            return slot;
    }
    return std::nullopt;
}

void ParallelSearch::assign(int slot, InFlight line)
{
    // The address and reading are copied first because the line is moved into inFlight_ before the
    // load.
    const std::string address = line.source.address;
    const Reading reading = line.reading;
    inFlight_[static_cast<std::size_t>(slot)] = std::move(line);
    slots_.load(slot, address, reading);
}

void ParallelSearch::setReading(ParallelSettings::Render render, RenderProof* proof, bool browserOnly)
{
    render_ = render;
    proof_ = proof;
    browserOnly_ = browserOnly;
}

Reading ParallelSearch::route(const std::string& address)
{
    // A kind counts its pages: one in so many is read both ways.
    const Reading reading = peek(address);
    // Only in Auto mode, with a proof, are HTTP or proof readings sent to proof_->route, which
    // decides per site; every other reading stands as peek gave it.
    if ((reading == Reading::Http || reading == Reading::Proof) && render_ == ParallelSettings::Render::Auto
        && proof_)
        return proof_->route(address);
    return reading;
}

Reading ParallelSearch::peek(const std::string& address) const
{
    // Without browser slots every page goes over HTTP, whatever the render setting.
    if (slots_.browserSlots() == 0)
        return Reading::Http;
    if (browserOnly_)
        return Reading::Browser;
    switch (render_) {
    case ParallelSettings::Render::Always:
        return Reading::Browser;
    case ParallelSettings::Render::Never:
        return Reading::Http;
    case ParallelSettings::Render::Auto:
        return proof_ ? proof_->peek(address) : Reading::Browser;
    }
    // This is reached only if render_ holds a value outside the enum.
    return Reading::Browser;
}

ReadingsCompared ParallelSearch::compare(PageOutcome& outcome, const std::vector<std::string>& keptTexts,
                                         std::string& what)
{
    // An unstable plain reading is not compared at all.
    if (outcome.plainUnstable) {
        what = "two readings over HTTP";
        return ReadingsCompared::Unstable;
    }
    // Callers pass only outcomes with a plain reading (deliver checks outcome.plain).
    const PlainPage& plain = *outcome.plain;
    FoundSet theirs;
    std::vector<std::size_t> kept;
    // The plain links are copied and filtered into a local set, so found_ and the browser's links
    // stay untouched.
    filter_.harvestPage(plain.location, std::vector<std::string>(plain.links), theirs,
                        plain.anchorTexts.empty() ? nullptr : &kept);
    std::vector<std::string> theirTexts;
    // A kept index past the texts gives an empty text, so both text lists stay aligned with their
    // links.
    for (const std::size_t i : kept)
        theirTexts.push_back(i < plain.anchorTexts.size() ? plain.anchorTexts[i] : std::string());
    what = readingDifference({outcome.location, found_.links(), keptTexts},
                             {plain.location, theirs.links(), theirTexts});
    return what.empty() ? ReadingsCompared::Equal : ReadingsCompared::Differ;
}

void ParallelSearch::start(std::int64_t linesDone)
{
    started_ = true;
    position_ = linesDone;
    nextLine_ = linesDone + 1;
    handOut();
    checkEnd();
}

void ParallelSearch::stop()
{
    // The slots are told only on the first call.
    if (!stopping_)
        slots_.stopping();
    stopping_ = true;
    // A line that waits for a slot of the browser has not begun: it is
    // left for a continued search.
    if (!forBrowser_.empty() && (!barrier_ || forBrowser_.front().line < *barrier_))
        barrier_ = forBrowser_.front().line;
    forBrowser_.clear();
    checkEnd();
}

void ParallelSearch::abandon()
{
    if (ended_)
        return;
    // The slots are not told, and the position stays where delivery left it.
    stopping_ = true;
    ended_ = true;
    for (auto& entry : inFlight_)
        entry.reset();
    forBrowser_.clear();
    sink_.searchEnded();
}

void ParallelSearch::handOut()
{
    for (;;) {
        while (!forBrowser_.empty() && freeSlot(true)) {
            InFlight next = std::move(forBrowser_.front());
            forBrowser_.pop_front();
            // A line queued undecided is routed only now, so it uses what the sites proved
            // meanwhile.
            if (!next.decided)
                next.reading = route(next.source.address);
            // A free browser slot exists here, so even an HTTP reading finds a slot and the
            // dereference holds.
            assign(*freeSlot(next.reading != Reading::Http), std::move(next));
        }
        // A slow page holds the position: keep what waits behind it bounded.
        if (!freeSlot(false) || stopping_ || listEnded_ || nextLine_ > position_ + lookahead_)
            return;
        LineSource::Line given;
        LineSource::Answer answer;
        try {
            answer = source_.next(nextLine_, given);
        } catch (...) {
            // Only stopping is set here; handOutOrEnd and pageDone mark the end before raising
            // further.
            stopping_ = true;
            throw;
        }
        if (answer == LineSource::Answer::NotYet)
            return;
        if (answer == LineSource::Answer::End) {
            listEnded_ = true;
            return;
        }
        const std::int64_t line = nextLine_++;
        // A line the engine cannot load costs no slot: it is reported in
        // its place at once; a blank one names nothing to read.
        const bool chosen = given.skip.has_value();
        // A source's own skip reason wins over the address check.
        std::optional<std::string> problem = chosen ? given.skip : check_(given.address);
        if (problem || given.address.empty()) {
            PageOutcome outcome;
            outcome.error = std::move(problem);
            // Such a line is marked skipped and waits for its turn like any other. A checked
            // problem is later counted unreadable, while a chosen skip is only reported.
            waiting_.emplace(line, Done{std::move(given), std::move(outcome), true, chosen});
            // It may be the very next line, so delivery is tried at once.
            deliver();
            continue;
        }
        // A page of a proved kind goes over HTTP now; one for the browser
        // is routed as it gets its slot, by what the lines before it proved.
        const Reading peeked = peek(given.address);
        InFlight taken{line, std::move(given), peeked};
        if (taken.reading == Reading::Http) {
            // A line peeked as HTTP is routed and decided now; others are routed as they get their
            // slot.
            taken.reading = route(taken.source.address);
            taken.decided = true;
        }
        const std::optional<int> slot = freeSlot(taken.reading != Reading::Http);
        if (!slot) {
            // No browser slot is free, so it waits in line order and the loop goes on to fill
            // plain slots.
            forBrowser_.push_back(std::move(taken));
            continue;
        }
        if (!taken.decided)
            taken.reading = route(taken.source.address);
        assign(*slot, std::move(taken));
    }
}

void ParallelSearch::pageDone(int slot, PageOutcome outcome)
{
    auto& entry = inFlight_.at(static_cast<std::size_t>(slot));
    // A slot with no line, or a search that has ended, ignores late outcomes.
    if (!entry || ended_)
        return;
    const std::int64_t line = entry->line;
    if (outcome.toBrowser && !stopping_) {
        InFlight again = std::move(*entry);
        entry.reset();
        // A line read both ways stays both; any other line goes to the browser.
        again.reading = outcome.via == Reading::Both ? Reading::Both : Reading::Browser;
        again.decided = true;
        again.whyBrowser = outcome.whyBrowser;
        // Before the lines taken after it: they wait behind it anyway.
        const auto at = std::find_if(forBrowser_.begin(), forBrowser_.end(),
                                     [line](const InFlight& f) { return f.line > line; });
        // Inserting before the first later line keeps the queue ordered: with 12 and 15 queued, a
        // returning 13 gives 12, 13, 15.
        forBrowser_.insert(at, std::move(again));
        handOutOrEnd();
        return;
    }
    if (outcome.whyBrowser.empty())
        outcome.whyBrowser = entry->whyBrowser;
    // An undone page, or one sent back to the browser while stopping, bars itself and every later
    // line.
    if (outcome.undone || outcome.toBrowser) {
        entry.reset();
        if (!barrier_ || line < *barrier_)
            barrier_ = line;
        stop();
        return;
    }
    waiting_.emplace(line, Done{std::move(entry->source), std::move(outcome)});
    entry.reset();
    try {
        deliver();
        handOut();
    } catch (...) {
        // The sink or the list failed: nothing more is handed out or
        // delivered, and the position stays where the failure left it.
        stopping_ = true;
        ended_ = true;
        throw;
    }
    checkEnd();
}

void ParallelSearch::deliver()
{
    for (auto it = waiting_.begin();
         it != waiting_.end() && it->first == position_ + 1 && !(barrier_ && it->first >= *barrier_);
         it = waiting_.erase(it)) {
        Done& done = it->second;
        PageOutcome& outcome = done.outcome;
        const std::string& address = done.source.address;
        LineRecord record;
        record.line = it->first;
        // The normalized address is recorded, with the given one as the link when they differ.
        record.address = done.source.normalized.empty() ? address : done.source.normalized;
        if (record.address != address)
            record.link = address;
        record.depth = done.source.depth;
        record.from = done.source.from;
        // Every line is told to the source, in order: a crawl follows the
        // links of a page that loaded, and may find it read already.
        static const std::vector<std::string> noLinks;
        const bool loaded = !done.skipped && !outcome.error && !outcome.failure && !outcome.location.empty();
        // The source learns every line, with links only for a loaded page. A reason it returns
        // means the page was read before.
        const std::optional<std::string> readBefore =
            source_.delivered(it->first, loaded ? outcome.location : std::string(), loaded ? outcome.links : noLinks);
        const bool repeat = readBefore.has_value() || done.chosen || outcome.keptOut.has_value();
        record.status = outcome.httpStatus;
        record.type = outcome.contentType;
        record.ms = outcome.ms;
        record.tries = outcome.tries;
        record.scrollBound = outcome.scrollStoppedAtBound;
        if (stages_ && !done.skipped)
            record.stages = outcome.stages.durations();
        if (repeat) {
            record.outcome = LineRecord::Outcome::Skipped;
            // The reason comes first from the earlier reading, then from keptOut, then from the
            // skip or error.
            record.reason = readBefore ? readBefore : outcome.keptOut ? outcome.keptOut : outcome.error;
            record.failedSkip = !readBefore && done.source.failedSkip;
        } else if (done.skipped) {
            record.outcome = LineRecord::Outcome::Skipped;
            record.reason = outcome.error.value_or("empty line");
            record.failedSkip = outcome.error.has_value();
        } else if (outcome.error) {
            record.outcome = LineRecord::Outcome::Failed;
            record.reason = outcome.error;
        } else if (outcome.timedOut && outcome.location.empty()) {
            record.outcome = LineRecord::Outcome::Failed;
        } else if (outcome.failure) {
            record.outcome = LineRecord::Outcome::Failed;
            record.reason = outcome.failure;
        } else if (outcome.location.empty()) {
            // Nothing is called read that showed no page.
            outcome.error = kNoPageOfItsOwn;
            record.outcome = LineRecord::Outcome::Failed;
            record.reason = outcome.error;
        }
        if (repeat) {
            // Its page was read as another line: nothing more to write.
        } else if (outcome.error) {
            ++unreadable_;
            sink_.pageUnreadable(it->first, address, *outcome.error);
        } else if (!done.skipped) {
            if (outcome.timedOut && outcome.location.empty()) {
                ++unreadable_;
                sink_.pageNotLoaded(it->first, address);
            } else if (outcome.failure && outcome.location.empty()) {
                // No page came with the failure (a proxy's refusal): it is
                // said alone.
                ++unreadable_;
                sink_.pageUnreadable(it->first, address, *outcome.failure);
            } else if (outcome.failure) {
                ++unreadable_;
                sink_.pageFailed(it->first, address, *outcome.failure);
            }
            // A repeated link keeps the text of its first occurrence.
            std::vector<std::string>& texts = outcome.anchorTexts;
            std::vector<std::size_t> kept;
            // The links are moved into the filter, which adds the accepted ones to found_, the set
            // shared across pages.
            filter_.harvestPage(outcome.location, std::move(outcome.links), found_,
                                texts.empty() ? nullptr : &kept);
            std::vector<std::string> keptTexts;
            keptTexts.reserve(kept.size());
            for (const std::size_t i : kept)
                keptTexts.push_back(i < texts.size() ? std::move(texts[i]) : std::string());
            // An empty location harvests nothing and keeps the found set of
            // the page before; that page's links were delivered already.
            static const std::vector<std::string> none;
            const std::vector<std::string>& written = outcome.location.empty() ? none : found_.links();
            sink_.pageHarvested(it->first, outcome.location, written, keptTexts);
            record.links = static_cast<std::int64_t>(written.size());
            if (!outcome.location.empty())
                record.final = outcome.location;
            // Only a page that was read both ways and showed a location is compared.
            if (outcome.via == Reading::Both && outcome.plain && !outcome.location.empty()) {
                std::string what;
                const ReadingsCompared compared = compare(outcome, keptTexts, what);
                record.differed = what;
                // Delivery is in line order, so the proof learns pages in that order.
                if (proof_)
                    proof_->learn(address, compared, what, outcome.plainRunsNothing, outcome.plainRuns,
                                  outcome.plainCode);
            }
        }
        if (!done.skipped && !outcome.error && !repeat) {
            record.via = readingName(outcome.via);
            // A browser reading with no reason of its own takes the reason the proof gives for its
            // site.
            record.whyBrowser = !outcome.whyBrowser.empty() || !proof_ || outcome.via != Reading::Browser
                ? outcome.whyBrowser
                : proof_->browserReason(address);
            record.whyHttp = outcome.whyHttp;
        }
        sink_.lineEnded(record);
        // The position moves only after the sink has the line's record. If the sink raises, the
        // line stays not done.
        ++position_;
    }
}

void ParallelSearch::checkEnd()
{
    // A source that has no line yet while nothing is in flight can have no
    // more: a delivery is what brings one.
    if (!listEnded_ && !stopping_ && started_ && busySlots() == 0 && waiting_.empty() && !source_.waiting())
        listEnded_ = true;
    if (ended_ || !started_ || !(stopping_ || listEnded_) || busySlots() > 0)
        return;
    // ended_ guards the end, so searchEnded is said once.
    ended_ = true;
    sink_.searchEnded();
}

} // namespace lt
