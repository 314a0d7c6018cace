#include "parallel/PageLoad.h"
#include "parallel/ReadingPolicy.h"

// PageLoad: a line read over plain HTTP first, and what its plain reading
// decides (ReadingPolicy): read so, in the browser, or both ways.

namespace lt {

void PageLoad::askPlain(int readings, Ms now, bool ownTurn)
{
    for (SlotAction& a : plain_.ask(readings, address_, now, settings_.timeoutMs, [this] { return ask(); }, ownTurn))
        effects_.actions.push_back(std::move(a));
}

void PageLoad::fetched(std::uint64_t ticket, FetchAnswer answer, Ms now)
{
    if (!plain_.take(ticket, std::move(answer)))
        return;
    if (stage_ == Stage::Fetching)
        stages_.readDone = now;
    if (stage_ == Stage::Fetching)
        plainRead(now);
    else if (stage_ == Stage::AwaitingPlain && plain_.complete())
        fire(LoadWait::PlainAnswer, now);
}

void PageLoad::plainRead(Ms now)
{
    FetchAnswer& a = plain_.first();
    if (a.failure && a.failure->kind == LoadFailure::Kind::KeptOut) {
        keepOut(*a.failure, now);
        return;
    }
    if (a.failure) {
        failure_ = a.failure;
        ++failedTries_;
        if (failure_->transient)
            RetryAfterPhase::refuses(*failure_, a.retryAfter);
        if (retry_.triesAgain(*failure_, failedTries_)) {
            const std::optional<std::int64_t> retryAfter = a.retryAfter;
            plain_.clear();
            pause(now, retryAfter);
            return;
        }
    }
    // What a page runs may have proved itself on its site, or be new to its
    // proved kind.
    if ((reading_ == Reading::Proof || reading_ == Reading::Http) && a.kind == FetchAnswer::Kind::Page && a.runs
        && runsRoute_)
        reading_ = runsRoute_(address_, reading_, a);
    const ReadingPolicy::Step step = ReadingPolicy::afterPlain(settings_.render, reading_, a);
    switch (step.kind) {
    case ReadingPolicy::Step::Kind::Fail:
        giveUp(a.kind == FetchAnswer::Kind::Failed && failure_ ? reported(*failure_) : step.why, now);
        return;
    case ReadingPolicy::Step::Kind::Browser:
        whyBrowser_ = step.why;
        reading_ = Reading::Browser;
        goOnInBrowser(now);
        return;
    case ReadingPolicy::Step::Kind::BothWays:
        reading_ = Reading::Both;
        goOnInBrowser(now);
        return;
    case ReadingPolicy::Step::Kind::Deliver:
        reading_ = Reading::Http;
        whyBrowser_ = step.why;
        whyHttp_ = step.whyHttp;
        deliverPlain(a.page, now);
        return;
    }
}

void PageLoad::goOnInBrowser(Ms now)
{
    if (plainOnly_) {
        // A slot without a page hands the line to the search for one that
        // has, with the reading it is to get.
        PageOutcome outcome;
        outcome.toBrowser = true;
        deliver(std::move(outcome), now);
        return;
    }
    // In its turn, on a clean page; the plain reading is kept.
    continuing_ = true;
    waitAgain(now);
}

void PageLoad::deliverPlain(const PlainPage& page, Ms now)
{
    PageOutcome outcome;
    outcome.location = page.location;
    outcome.links = page.links;
    outcome.anchorTexts = page.anchorTexts;
    if (failure_)
        outcome.failure = reported(*failure_);
    plain_.tellStatusAndType(outcome);
    deliver(std::move(outcome), now);
}

} // namespace lt
