#include "parallel/PageLoad.h"

// PageLoad: what a failed load means for its line: tried again after a
// pause (one its page may ask for), read as an error page, or given up.

namespace lt {

void PageLoad::loadFailed(const LoadFailure& failure, Ms now)
{
    // The first failure of a try decides; the engine tells one a load.
    // Once the page was read, a failure in its rounds (a press that leads
    // to an error) is no failure of the line's.
    if ((stage_ != Stage::Loading && stage_ != Stage::Reading) || failure_ || scroll_)
        return;
    if (failure.kind == LoadFailure::Kind::KeptOut) {
        keepOut(failure, now);
        return;
    }
    failure_ = failure;
    ++failedTries_;
    if (retry_.triesAgain(failure, failedTries_)) {
        if (RetryAfterPhase::asks(failure)) {
            stage_ = Stage::Asking;
            dropAsks();
            effects_.actions.push_back(retryAfter_.ask(ask(), now));
        } else {
            pause(now, std::nullopt);
        }
    } else if (!failure.hasDocument()) {
        giveUp(reported(failure), now);
    }
    // An HTTP error page is read as any page is, its status noted.
}

void PageLoad::retryAfterRead(std::uint64_t ticket, std::optional<std::int64_t> seconds, Ms now)
{
    if (stage_ != Stage::Asking || !retryAfter_.answer(ticket))
        return;
    if (RetryAfterPhase::refuses(*failure_, seconds)) {
        // The site asks for longer than a run waits: its page is read now.
        read(now, false);
        return;
    }
    pause(now, seconds);
}

void PageLoad::pause(Ms now, std::optional<std::int64_t> retryAfter)
{
    if (stopping_) {
        giveBack(now);
        return;
    }
    const Ms until = now + retry_.pauseMs(failedTries_, retryAfter);
    leavePage(now);
    waitAgain(until);
}

std::string PageLoad::reported(const LoadFailure& failure) const
{
    const int retries = failedTries_ - 1;
    if (retries <= 0)
        return failure.words;
    return failure.words + " (after " + std::to_string(retries) + (retries == 1 ? " retry)" : " retries)");
}

} // namespace lt
