/*
 * Gathers the plain readings that one try asks for and holds the browser's outcome until they are
 * in. ask() hands out tickets and the fetch actions that carry them, take() keeps answers only for
 * those tickets, and merged() fills the held outcome from the first answer. dueBy_ bounds the wait
 * that addWaits() reports while answers are still out, and sent() can only move it later. clear()
 * forgets tickets, answers and the held outcome but leaves dueBy_ and budgetMs_, which the next
 * ask() sets again.
 */
#include "parallel/PlainPhase.h"

#include <algorithm>

namespace lt {

std::vector<SlotAction> PlainPhase::ask(int readings, const std::string& address, Ms now, Ms budgetMs,
                                        const std::function<std::uint64_t()>& next, bool ownTurn)
{
    std::vector<SlotAction> actions;
    for (int i = 0; i < readings; ++i) {
        // Tickets add to those already held, so a second ask() widens what take() accepts and what
        // complete() waits for.
        tickets_.push_back(next());
        actions.push_back(SlotAction{SlotAction::Kind::Fetch, tickets_.back(), address, budgetMs, ownTurn});
    }
    budgetMs_ = budgetMs;
    // The deadline counts from now: with budgetMs 10000 it is now + 12000.
    dueBy_ = now + budgetMs + kAnswerGraceMs;
    return actions;
}


bool PlainPhase::take(std::uint64_t ticket, FetchAnswer answer)
{
    // Ticket 0 is refused. Answers are counted rather than paired with tickets, so the same ticket
    // taken twice fills two places until the count reaches the ticket count.
    if (ticket == 0 || std::find(tickets_.begin(), tickets_.end(), ticket) == tickets_.end()
        || answers_.size() >= tickets_.size())
        return false;
    answers_.push_back(std::move(answer));
    return true;
}

void PlainPhase::tellStatusAndType(PageOutcome& outcome) const
{
    // Only the first answer speaks, and only with a non-zero status; fields the outcome already
    // has are kept.
    if (answers_.empty() || answers_.front().status == 0)
        return;
    const FetchAnswer& a = answers_.front();
    if (!outcome.httpStatus)
        outcome.httpStatus = a.status;
    if (!outcome.contentType && !a.contentType.empty())
        outcome.contentType = a.contentType;
}

bool PlainPhase::unstable() const
{
    if (answers_.size() < 2)
        return false;
    const FetchAnswer& a = answers_[0];
    const FetchAnswer& b = answers_[1];
    // Only the first two answers are compared, and only when both are pages, so a failed reading
    // never makes the page unstable.
    return a.kind == FetchAnswer::Kind::Page && b.kind == FetchAnswer::Kind::Page && !(a.page == b.page);
}

void PlainPhase::addWaits(LoadWaits& waits) const
{
    if (asked() && !complete())
        waits.set(LoadWait::PlainAnswer, dueBy_);
}

PageOutcome PlainPhase::merged()
{
    // merged() needs an earlier hold(); the outcome is moved out and held_ emptied.
    PageOutcome outcome = std::move(*held_);
    held_.reset();
    if (!answered() || first().kind != FetchAnswer::Kind::Page)
        return outcome;
    const FetchAnswer& a = first();
    outcome.plain = a.page;
    outcome.plainUnstable = unstable();
    outcome.plainRunsNothing = !a.runs;
    outcome.plainRuns = a.runsFingerprint;
    outcome.plainCode = a.runsCode;
    // An error status the engine did not tell (its page never finished
    // loading) is known from the plain reading.
    if (!outcome.httpStatus && a.failure && a.failure->kind == LoadFailure::Kind::HttpStatus) {
        outcome.httpStatus = a.failure->code;
        outcome.failure = a.failure->words;
    }
    // Its status and type, which the engine does not tell.
    if (outcome.location == a.page.location)
        tellStatusAndType(outcome);
    return outcome;
}

void PlainPhase::clear()
{
    held_.reset();
    tickets_.clear();
    answers_.clear();
}

} // namespace lt
