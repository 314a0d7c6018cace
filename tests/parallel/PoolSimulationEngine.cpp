// The fake engine: how each slot's page answers every action, as its line's
// kind says.
#include "PoolSimulation.h"

#include <algorithm>

namespace lt::test::sim {

// SlotEngine
void Simulation::act(int slot, const SlotAction& a)
{
    // Each action is written to the slot's notes, then answered by the engine method for its kind.
    // ShowBlank, EndRenderer and ReplacePage also close the slot's open try first, because the
    // page is being left or its renderer is going.
    SlotPage& p = page(slot);
    switch (a.kind) {
    case K::Navigate:
        navigate(slot, a.address);
        break;
    case K::Probe:
        note(slot, "probe asked", static_cast<std::int64_t>(a.ticket));
        probe(slot, a.ticket);
        break;
    case K::Read:
        note(slot, "read asked", static_cast<std::int64_t>(a.ticket));
        read(slot, a.ticket);
        break;
    case K::Stop:
        note(slot, "stop", 0);
        // Stop only raises commitEpoch. Every commit and load event that schedule queued holds the
        // old epoch and is dropped when it fires. Failures, probes, reads and moveOn's repeat are
        // still on their way and still arrive.
        ++p.commitEpoch;
        break;
    case K::AskRetryAfter:
        note(slot, "Retry-After asked", static_cast<std::int64_t>(a.ticket));
        askRetryAfter(slot, a.ticket);
        break;
    case K::ShowBlank:
        note(slot, "blank asked", static_cast<std::int64_t>(a.ticket));
        closeAttempt(slot);
        showBlank(slot, a.ticket);
        break;
    case K::EndRenderer:
        note(slot, "end renderer", static_cast<std::int64_t>(p.renderer));
        closeAttempt(slot);
        endRenderer(slot);
        break;
    case K::ReplacePage:
        note(slot, "replace page", static_cast<std::int64_t>(p.renderer));
        closeAttempt(slot);
        // The slot gets a fresh, clean page with a new renderer number. Every pending onNav,
        // probe, read or blank answer of the old renderer then fails its nav or renderer check. A
        // pending end from endRenderer no longer matches either, so it is never told.
        if (p.state != SlotPage::Renderer::Dead)
            fault(slot, "a page replaced whose renderer was not ended");
        ++p.renderer;
        p.state = SlotPage::Renderer::Alive;
        p.fresh = true;
        p.clean = true;
        ++p.nav;
        p.leaving = false;
        p.committed = false;
        break;
    case K::Advance:
    case K::ReadSince:
        // The simulated runs do not scroll (PageLoadScrollTest covers it).
        fault(slot, "a scroll round asked of a run without --scroll");
        break;
    case K::Fetch:
        fetch(slot, a);
        break;
    }
}

void Simulation::siteStarts(int slot, const std::string& site, bool page)
{
    // A request with no site stands outside every limit and delay and is not counted.
    if (site.empty())
        return;
    // The limits are checked before the new request is counted. A page load faults when
    // sitePages() loads of its site are already open. Any request faults when perSite is above
    // zero and that many are open: with perSite 2 and two open, the third faults.
    int& open = siteOpen_[site];
    int& pages = sitePagesOpen_[site];
    if (page && pages >= settings_.sitePages())
        fault(slot, site + " has " + std::to_string(pages) + " pages loading already");
    if (settings_.perSite > 0 && open >= settings_.perSite)
        fault(slot, site + " has " + std::to_string(open) + " requests already");
    // Only page loads raise sitePagesOpen_. The answers of fetch and askRobots lower the counters
    // again.
    pages += page ? 1 : 0;
    const auto last = lastStart_.find(site);
    // The delay holds between any two starts of a site, of any kind. With delayMs 500 and a last
    // start at 1000, a start at 1300 faults as 300 ms after its last start. A site's first start
    // has no entry and passes.
    if (last != lastStart_.end() && now_ - last->second < settings_.delayMs)
        fault(slot, site + " starts " + std::to_string(now_ - last->second) + " ms after its last start");
    lastStart_[site] = now_;
    ++open;
}

// A plain reading: first the page's own request in its slot's turn, or one
// beside the browser's in a turn of its own; the page's links, answered
// within its budget, as the fetcher answers. Every simulated page runs a
// script, so that a page to prove its kind goes on in the browser.
void Simulation::fetch(int slot, const SlotAction& a)
{
    note(slot, "fetch", static_cast<std::int64_t>(a.ticket));
    if (!byAddress_.count(a.address))
        return fault(slot, "a plain reading of " + a.address);
    const Page& pg = lineOf(byAddress_.at(a.address));
    // A request with its own turn sits beside the browser's and is not a page load. The page's own
    // request counts as one.
    const bool page = !a.ownTurn;
    siteStarts(slot, pg.site, page);
    // The answer comes 1 to budgetMs ms later. pg is held by reference into pages_, so pages_ must
    // not reallocate before the answer fires.
    at(now_ + dice_.range(1, a.budgetMs), [this, slot, ticket = a.ticket, &pg, page] {
        if (!pg.site.empty()) {
            // The counters are lowered before the pool hears the answer, so a request it starts in
            // reply finds the site's count already freed.
            --siteOpen_[pg.site];
            sitePagesOpen_[pg.site] -= page ? 1 : 0;
        }
        FetchAnswer answer;
        answer.runs = "a script";
        answer.page = PlainPage{pg.address, pg.links, {}};
        pool_->fetched(slot, ticket, std::move(answer));
    });
}

void Simulation::askRobots()
{
    // A set asks each site once. The empty site of pages without one is dropped.
    std::set<std::string> sites;
    for (const Page& pg : pages_)
        sites.insert(pg.site);
    sites.erase("");
    for (const std::string& site : sites) {
        // The moment is absolute: 0 to 20000 ms from the run's start, not from now_.
        at(dice_.range(0, 20000), [this, site] {
            ++robotsAsked_;
            // The request counts as a start of its site only once the pool grants a turn. The turn
            // is handed back when the answer comes, 1 ms to timeoutMs later.
            pool_->awaitTurn("http://" + site + "/robots.txt", [this, site](int turn) {
                siteStarts(-1, site, false);
                at(now_ + dice_.range(1, settings_.timeoutMs), [this, site, turn] {
                    // Only siteOpen_ is lowered, since robots requests never counted as page
                    // loads.
                    --siteOpen_[site];
                    ++robotsAnswered_;
                    pool_->turnEnded(turn);
                });
            });
        });
    }
}

bool Simulation::alive(int slot, std::uint64_t renderer)
{
    // Any end or replacement raises the renderer number, so answers scheduled for an earlier
    // renderer fail here. A hung or dead renderer also fails, so it answers nothing.
    const SlotPage& p = page(slot);
    return p.renderer == renderer && p.state == SlotPage::Renderer::Alive;
}

// Runs f after `after` ms while the slot still shows that navigation.
void Simulation::onNav(int slot, Ms after, std::function<void()> f)
{
    const SlotPage& p = page(slot);
    // nav and renderer are captured when f is queued. A new navigation, a blank, an end or a hang
    // in between drops f.
    const std::uint64_t nav = p.nav, renderer = p.renderer;
    at(now_ + after, [this, slot, nav, renderer, f = std::move(f)] {
        if (page(slot).nav == nav && alive(slot, renderer))
            f();
    });
}

// An answer may come once more, later.
void Simulation::again(int slot, std::uint64_t renderer, std::function<void()> f)
{
    // One answer in twenty is sent a second time, 1 to 3000 ms later, while the same renderer
    // still lives. The pool therefore receives that ticket's answer twice.
    if (!dice_.chance(0.05))
        return;
    at(now_ + dice_.range(1, 3000), [this, slot, renderer, f = std::move(f)] {
        if (alive(slot, renderer)) {
            note(slot, "stale answer", 0);
            f();
        }
    });
}

void Simulation::navigate(int slot, const std::string& address)
{
    SlotPage& p = page(slot);
    const auto it = byAddress_.find(address);
    // An unknown address is faulted and nothing is scheduled; no try opens.
    if (it == byAddress_.end()) {
        fault(slot, "navigates to an address of no line: " + address);
        return;
    }
    const int line = it->second;
    // A line may load only on a clean page: one shown blank after its last line, or one with a new
    // renderer.
    if (!p.clean)
        fault(slot, "line " + std::to_string(line) + " loads on the page of line " + std::to_string(p.line));
    if (p.attemptOpen)
        fault(slot, "a new try while one is open");
    p.line = line;
    p.fresh = false;
    // tries_, failures_, notBefore_ and firstStart_ are indexed by the line number itself, while
    // lineOf subtracts one.
    note(slot, "navigate", ++tries_[static_cast<std::size_t>(line)]);
    if (tries_[static_cast<std::size_t>(line)] > settings_.mostAttempts())
        fault(slot, "line " + std::to_string(line) + " tried more than " + std::to_string(settings_.mostAttempts()) + " times");
    // notBefore_ holds the earliest allowed try after a failure, or -1 when no pause is pending.
    // It is checked and cleared on the next try. A failure at 2000 with a 1500 ms pause sets 3500,
    // and a try at 3200 faults as 300 ms early.
    if (Ms& pause = notBefore_[static_cast<std::size_t>(line)]; pause >= 0) {
        if (now_ < pause)
            fault(slot, "line " + std::to_string(line) + " loads again " + std::to_string(pause - now_)
                            + " ms before its pause ends");
        pause = -1;
    }
    // Only the first try's moment is kept; -1 means the line has not been tried.
    if (firstStart_[static_cast<std::size_t>(line)] < 0)
        firstStart_[static_cast<std::size_t>(line)] = now_;
    Page& pg = lineOf(line);
    // The try is a page load of its site under the same limits and delay as plain readings.
    siteStarts(slot, pg.site, true);
    p.attemptOpen = true;
    p.attemptStart = now_;
    p.attemptSite = pg.site;
    // A hung or dead renderer is replaced by the navigation, so the try starts on a live one with
    // a new number.
    if (p.state != SlotPage::Renderer::Alive) {
        ++p.renderer; // the navigation brings a new one
        p.state = SlotPage::Renderer::Alive;
    }
    // Raising nav cancels every onNav callback of the previous navigation. The per-navigation
    // flags all start over here.
    p.clean = false;
    ++p.nav;
    p.leaving = false;
    p.committed = false;
    p.errorPage = false;
    p.statusAt.reset();
    p.statusTold = false;
    p.goneDone = false;
    // The try count is passed on so that CrashOnce crashes only on a line's first try.
    schedule(slot, pg, tries_[static_cast<std::size_t>(line)]);
}

void Simulation::schedule(int slot, const Page& pg, int attempt)
{
    SlotPage& p = page(slot);
    const int line = p.line;
    // The epoch is captured once per try, so a Stop before the commit or load event drops both.
    const std::uint64_t epoch = p.commitEpoch;
    const auto commitAt = [&](Ms after, Ms readyIn, bool error) {
        onNav(slot, after, [this, slot, epoch, readyIn, error] {
            if (page(slot).commitEpoch == epoch)
                commit(slot, readyIn, error);
        });
    };
    const auto loadEventAt = [&](Ms after) {
        onNav(slot, after, [this, slot, epoch] {
            if (page(slot).commitEpoch == epoch) {
                note(slot, "load event", 0);
                pool_->documentLoaded(slot);
            }
        });
    };
    // With fails 2, the tries seen with failures_ 0 and 1 fail and the third loads. With fails -1,
    // every try fails.
    const bool failing = pg.fails < 0 || failures_[static_cast<std::size_t>(line)] < pg.fails;
    switch (pg.kind) {
    case Kind::Transient:
    case Kind::Refused:
    case Kind::NoHost:
        // A network failure commits nothing. The try ends only by fail after failAfter, and
        // nothing more is queued.
        if (failing) {
            onNav(slot, pg.failAfter, [this, slot, &pg] {
                fail(slot, pg.kind == Kind::NoHost ? networkFailure(-105, "") : networkFailure(-102, ""));
            });
            return;
        }
        break;
    case Kind::NotFound:
    case Kind::ServerError:
        // An error page commits and is ready within 300 ms. Its status is told at commit +
        // failAfter, or, with statusWhileRead, only once a reading is asked (see read).
        if (failing) {
            commitAt(pg.commit, dice_.range(0, 300), true);
            if (!pg.statusWhileRead) {
                p.statusAt = now_ + pg.commit + pg.failAfter;
                onNav(slot, pg.commit + pg.failAfter, [this, slot, &pg] { tellStatus(slot, pg); });
            }
            return;
        }
        break;
    // A download sends a load event but commits nothing, so lookNow answers empty. NeverLoads
    // queues nothing at all.
    case Kind::Download:
        loadEventAt(pg.loadEvent);
        return;
    case Kind::NeverLoads:
        return;
    case Kind::HangAtOnce:
    // Once hung, the renderer fails alive(). The commit and load event queued below are then
    // dropped if they fall after fault.
    case Kind::HangLater:
        onNav(slot, pg.fault, [this, slot] {
            note(slot, "renderer hangs", 0);
            page(slot).state = SlotPage::Renderer::Hung;
        });
        break;
    case Kind::CrashOnce:
    case Kind::CrashAlways:
        if (pg.kind == Kind::CrashAlways || attempt == 1)
            onNav(slot, pg.fault, [this, slot] { crash(slot); });
        break;
    case Kind::OverMemory:
        onNav(slot, pg.fault, [this, slot] {
            note(slot, "over memory", 0);
            pool_->overMemory(slot);
        });
        break;
    case Kind::SelfNavigating:
        // One second after the commit, moveOn starts and then repeats every second.
        onNav(slot, pg.commit + 1000, [this, slot] { moveOn(slot); });
        break;
    case Kind::LostProbes:
        // Each move raises probeEpoch, so looks asked earlier may be lost, and raises doc, so
        // readings asked earlier come back gone. Dice::range lifts the upper bound to 50 when it
        // would fall below it.
        for (int k = 0; k < 2; ++k)
            // Well before the timeout: two at its reading would leave
            // nothing to read, as they should.
            onNav(slot, dice_.range(50, std::min<Ms>(pg.ready, settings_.timeoutMs - 600)), [this, slot] {
                note(slot, "moves to another renderer", 0);
                SlotPage& q = page(slot);
                ++q.probeEpoch;
                ++q.doc;
                pool_->documentChanged(slot);
            });
        break;
    default:
        break;
    }
    // Every kind that did not return commits at commit, is ready at ready (readyIn = ready -
    // commit) and gets its load event at loadEvent.
    commitAt(pg.commit, pg.ready - pg.commit, false);
    loadEventAt(pg.loadEvent);
}

void Simulation::commit(int slot, Ms readyIn, bool error)
{
    SlotPage& p = page(slot);
    const Kind k = lineOf(p.line).kind;
    p.committed = true;
    p.errorPage = error;
    // A new doc makes readings asked of the previous document come back gone.
    ++p.doc;
    // NeverReady and OverMemory documents never become ready, so lookNow always reports open data
    // requests for them.
    p.docReadyAt = k == Kind::NeverReady || k == Kind::OverMemory ? kNever : now_ + readyIn;
    note(slot, error ? "error page shows" : "document shows", static_cast<std::int64_t>(p.doc));
    pool_->documentChanged(slot);
}

void Simulation::moveOn(int slot)
{
    SlotPage& p = page(slot);
    note(slot, "moves on", 0);
    // A new document commits 10 to 100 ms later and loads at once, unless a Stop came. The next
    // move repeats one second later. A Stop does not end that repeat; a new navigation or a
    // renderer end does.
    pool_->movedOn(slot);
    const std::uint64_t epoch = p.commitEpoch;
    onNav(slot, dice_.range(10, 100), [this, slot, epoch] {
        if (page(slot).commitEpoch != epoch)
            return;
        commit(slot, dice_.range(20, 500), false);
        pool_->documentLoaded(slot);
    });
    onNav(slot, 1000, [this, slot] { moveOn(slot); });
}

void Simulation::fail(int slot, const LoadFailure& failure)
{
    SlotPage& p = page(slot);
    const std::size_t line = static_cast<std::size_t>(p.line);
    // failures_ counts every failure of a line across its tries. It decides whether schedule fails
    // the next try, and which Retry-After entry applies.
    const int failures = ++failures_[line];
    note(slot, "load failed", failures);
    // Should it load again, not before its pause: the Retry-After its
    // page answers (within the bound), else its own.
    std::optional<std::int64_t> asked;
    const Page& pg = lineOf(p.line);
    // Only a 429 or 503 with a document takes its Retry-After, and only while the line has an
    // entry for this failure. An entry that does not answer, or one RetryPolicy::tooLong rejects,
    // leaves the pause to RetryPolicy alone.
    if (failure.hasDocument() && (failure.code == 429 || failure.code == 503)
        && static_cast<std::size_t>(failures) <= pg.retryAfter.size()) {
        const RetryAfter& ra = pg.retryAfter[static_cast<std::size_t>(failures - 1)];
        if (ra.answers && !RetryPolicy::tooLong(ra.seconds))
            asked = ra.seconds;
    }
    // The expected pause is stored before the pool hears of the failure, so navigate can hold the
    // next try to it.
    notBefore_[line] = now_ + RetryPolicy(settings_.retries).pauseMs(failures, asked);
    pool_->loadFailed(slot, failure);
}

void Simulation::tellStatus(int slot, const Page& pg)
{
    page(slot).statusTold = true;
    fail(slot, httpStatusFailure(pg.status));
}

void Simulation::crash(int slot)
{
    SlotPage& p = page(slot);
    note(slot, "renderer crashes", static_cast<std::int64_t>(p.renderer));
    // The renderer is Dead at once, so nothing more is answered. Its end is told 0 to 100 ms
    // later, unless it was replaced meanwhile.
    p.state = SlotPage::Renderer::Dead;
    const std::uint64_t renderer = p.renderer;
    at(now_ + dice_.range(0, 100), [this, slot, renderer] {
        if (page(slot).renderer == renderer)
            rendererEnded(slot);
    });
}

void Simulation::rendererEnded(int slot)
{
    SlotPage& p = page(slot);
    note(slot, "renderer ended", static_cast<std::int64_t>(p.renderer));
    // The engine gives the slot a new page, whose renderer comes with
    // its first navigation.
    ++p.renderer;
    p.state = SlotPage::Renderer::Alive;
    p.fresh = true;
    ++p.nav;
    p.leaving = false;
    p.clean = true;
    p.committed = false;
    closeAttempt(slot);
    pool_->rendererEnded(slot);
}

ProbeAnswer Simulation::lookNow(int slot)
{
    const SlotPage& p = page(slot);
    ProbeAnswer a;
    // A page with nothing committed, or one being left, answers an empty ProbeAnswer. An unwatched
    // document, as opposed to its error page, reports only that it is unwatched.
    if (!p.committed || p.leaving)
        return a;
    if (lineOf(p.line).kind == Kind::Unwatched && !p.errorPage) {
        a.document = ProbeDocument::Unwatched;
        return a;
    }
    a.document = ProbeDocument::Watched;
    a.probe.parsed = true;
    // quietMs counts from readiness plus settleMs. A document ready at 1000 with settleMs 500,
    // probed at 1200, reports 700.
    if (now_ >= p.docReadyAt) {
        a.probe.quietMs = static_cast<double>(now_ - p.docReadyAt + settings_.settleMs);
    } else {
        // Its scripts still ask for data (a ticker asks anew each time),
        // which holds it even with no settle.
        a.probe.open.push_back({"http://data.example/" + std::to_string(p.line), 10, false});
    }
    return a;
}

void Simulation::probe(int slot, std::uint64_t ticket)
{
    SlotPage& p = page(slot);
    // A look asked of a hung or dead renderer is never answered.
    if (p.state != SlotPage::Renderer::Alive)
        return;
    const std::uint64_t renderer = p.renderer, epoch = p.probeEpoch;
    at(now_ + dice_.range(1, 200), [this, slot, ticket, renderer, epoch] {
        if (!alive(slot, renderer))
            return;
        // If the renderer moved since the look was asked, half of the answers are lost.
        if (page(slot).probeEpoch != epoch && dice_.chance(0.5))
            return; // lost with the renderer it was asked of
        // The answer describes the page as it is when the answer is due, not when it was asked.
        const ProbeAnswer a = lookNow(slot);
        note(slot, "probed", static_cast<std::int64_t>(ticket));
        pool_->probed(slot, ticket, a);
        again(slot, renderer, [this, slot, ticket, a] { pool_->probed(slot, ticket, a); });
    });
}

void Simulation::read(int slot, std::uint64_t ticket)
{
    SlotPage& p = page(slot);
    if (p.state != SlotPage::Renderer::Alive)
        return;
    const Page& pg = lineOf(p.line);
    const std::uint64_t renderer = p.renderer, nav = p.nav, doc = p.doc;
    Ms after = dice_.range(1, 200);
    // An error page's status comes before its reading is answered.
    if (p.errorPage && pg.statusWhileRead && !p.statusTold) {
        const Ms told = dice_.range(1, std::min<Ms>(3000, settings_.linkWaitMs() - 400));
        p.statusTold = true;
        onNav(slot, told, [this, slot, &pg] { fail(slot, httpStatusFailure(pg.status)); });
        after = told + dice_.range(1, 200);
    } else if (p.errorPage && p.statusAt && *p.statusAt >= now_ + after) {
        after = *p.statusAt - now_ + 1;
    }
    at(now_ + after, [this, slot, ticket, renderer, nav, doc] {
        if (!alive(slot, renderer))
            return;
        SlotPage& q = page(slot);
        const Page& pg = lineOf(q.line);
        ReadResult r;
        // The reading is gone if another navigation, another document or a blank came since it was
        // asked.
        if (q.nav != nav || q.doc != doc || q.leaving) {
            r.kind = ReadResult::Kind::Gone;
        } else if (pg.kind == Kind::GoneAlways || (pg.kind == Kind::GoneOnce && !q.goneDone)) {
            q.goneDone = true;
            if (dice_.chance(0.5))
                commit(slot, dice_.range(20, 200), false); // its next document
            r.kind = ReadResult::Kind::Gone;
        } else if (q.committed) {
            r.location = pg.address;
            r.links = q.errorPage ? pg.menu : pg.links;
        }
        note(slot, r.kind == ReadResult::Kind::Gone ? "read: gone" : "read", static_cast<std::int64_t>(ticket));
        pool_->readDone(slot, ticket, r);
        again(slot, renderer, [this, slot, ticket, r] { pool_->readDone(slot, ticket, r); });
    });
}

void Simulation::askRetryAfter(int slot, std::uint64_t ticket)
{
    SlotPage& p = page(slot);
    const Page& pg = lineOf(p.line);
    const int failure = failures_[static_cast<std::size_t>(p.line)];
    // No answer comes when the renderer is not alive, or when the line has no entry for its
    // current failure count.
    if (p.state != SlotPage::Renderer::Alive || failure < 1
        || static_cast<std::size_t>(failure) > pg.retryAfter.size())
        return;
    // When endsWhileAsked equals the failure number, the renderer crashes instead of answering.
    if (failure == pg.endsWhileAsked) {
        crash(slot);
        return;
    }
    const RetryAfter ra = pg.retryAfter[static_cast<std::size_t>(failure - 1)];
    if (!ra.answers)
        return;
    const std::uint64_t renderer = p.renderer;
    at(now_ + dice_.range(1, 200), [this, slot, ticket, renderer, ra] {
        if (!alive(slot, renderer))
            return;
        note(slot, "Retry-After", ra.seconds.value_or(-1));
        pool_->retryAfterRead(slot, ticket, ra.seconds);
        again(slot, renderer, [this, slot, ticket, ra] { pool_->retryAfterRead(slot, ticket, ra.seconds); });
    });
}

void Simulation::showBlank(int slot, std::uint64_t ticket)
{
    SlotPage& p = page(slot);
    // leaving and nav change at once, even on a dead renderer. Pending readings then come back
    // gone and onNav callbacks drop.
    p.leaving = true;
    ++p.nav;
    if (p.state != SlotPage::Renderer::Alive)
        return;
    const std::uint64_t renderer = p.renderer, nav = p.nav;
    const Page& pg = lineOf(p.line);
    // LeftBadly misbehaves only on a page that is not fresh. leftBadly 0 hangs, 1 crashes, and any
    // other value hangs and then reports over memory 0 to 100 ms later, if that renderer is still
    // the hung one.
    if (pg.kind == Kind::LeftBadly && !p.fresh) {
        switch (pg.leftBadly) {
        case 0:
            note(slot, "hangs when left", 0);
            p.state = SlotPage::Renderer::Hung;
            return;
        case 1:
            crash(slot);
            return;
        default:
            note(slot, "grows when left", 0);
            p.state = SlotPage::Renderer::Hung;
            at(now_ + dice_.range(0, 100), [this, slot, renderer] {
                if (page(slot).renderer == renderer && page(slot).state == SlotPage::Renderer::Hung)
                    pool_->overMemory(slot);
            });
            return;
        }
    }
    // The blank shows 1 to 50 ms later, unless a navigation came in between. It marks the page
    // clean for the next line and raises doc.
    at(now_ + dice_.range(1, 50), [this, slot, ticket, renderer, nav] {
        if (!alive(slot, renderer) || page(slot).nav != nav)
            return;
        SlotPage& q = page(slot);
        q.clean = true;
        q.committed = false;
        ++q.doc;
        note(slot, "blank shows", static_cast<std::int64_t>(ticket));
        pool_->blankShown(slot, ticket);
        again(slot, renderer, [this, slot, ticket] { pool_->blankShown(slot, ticket); });
    });
}

void Simulation::endRenderer(int slot)
{
    SlotPage& p = page(slot);
    if (p.state == SlotPage::Renderer::Dead)
        return; // its end is told already, or on its way
    p.state = SlotPage::Renderer::Dead;
    // In 15 of 100 ends, the end is never told. The slot stays Dead until a ReplacePage or a
    // navigation brings a new renderer. Otherwise the end is told 0 to 2000 ms later, unless the
    // renderer was replaced.
    if (dice_.chance(0.15)) {
        note(slot, "its end is never told", 0);
        return;
    }
    const std::uint64_t renderer = p.renderer;
    at(now_ + dice_.range(0, 2000), [this, slot, renderer] {
        if (page(slot).renderer == renderer)
            rendererEnded(slot);
    });
}

} // namespace lt::test::sim
