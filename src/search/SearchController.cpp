/*
 * Drives the windowed search through a list of addresses, one line per timer step. start() and
 * continueSearch() pass RunStart's checks, reset counters and panels, clean the cache and call
 * firstStep(), which reads the first address, sends it to the browser host and arms the timer.
 * Each step() waits while the host's tag is 0 (pageComplete() marks it) for up to kWaitLimit extra
 * ticks, harvests the links, then reads on until the list ends or stop() sets the flag. finish()
 * then closes the reader and saves filter lists and progress; position_ counts the lines read.
 */
#include "search/SearchController.h"

#include "base/Files.h"
#include "search/Interval.h"
#include "search/RunStart.h"
#include "search/SearchMessages.h"
#include "search/StatusPanels.h"
#include "text/IntegerText.h"

#include <algorithm>
#include <exception>

namespace lt {

namespace {
std::string lowerAsciiLetters(std::string s)
{
    // Only ASCII A to Z change, so the bytes of multibyte UTF-8 characters are left alone.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

// The path lower-cased as the list's home platform would show it, when the
// lower-cased path still names the chosen file; otherwise the path as chosen,
// so a file in a folder that tells letter case apart stays reachable.
std::string displayedListPath(const std::string& chosen)
{
    std::string lower = lowerAsciiLetters(chosen);
    // The lower-cased form is taken when it is unchanged or sameFile says it names the chosen
    // file.
    if (lower == chosen || sameFile(lower, chosen))
        return lower;
    return chosen;
}
} // namespace

SearchController::SearchController(SearchView& view, OptionsView& options, StepTimer& timer, ProgressFile files,
                                   FoundSet& found, SearchEnvironment env)
    : view_(view), options_(options), timer_(timer), files_(std::move(files)), found_(found), env_(std::move(env))
{
}

void SearchController::bindBrowserHost(BrowserHost* host)
{
    host_ = host;
    // The harvester is built against the current host and schemes_; with no host it is dropped,
    // and step() then returns at once.
    harvester_ = host ? std::make_unique<LinkHarvester>(*host, options_, view_, view_, found_, foundCount_, schemes_)
                      : nullptr;
}

void SearchController::setLinkSchemes(LinkSchemes schemes)
{
    schemes_ = schemes;
    // Rebinding the same host rebuilds the harvester so it takes the new schemes.
    bindBrowserHost(host_);
}

void SearchController::restoreAtStartup()
{
    // Progress is loaded only when a saved search exists, giving position_ and total_ for a later
    // continue.
    files_.removeLeftovers();
    files_.loadFilterLists(options_);
    if (files_.progressFileExists())
        files_.loadProgress(options_, position_, total_);
}

void SearchController::setCommands(CommandState state)
{
    // Stop is enabled exactly when the other three commands are not.
    const bool idle = state == CommandState::Idle;
    view_.setCommandEnabled(SearchCommand::ChooseList, idle);
    view_.setCommandEnabled(SearchCommand::Start, idle);
    view_.setCommandEnabled(SearchCommand::Stop, !idle);
    view_.setCommandEnabled(SearchCommand::Continue, idle);
}

void SearchController::setPeriod()
{
    // An interval of 0 or less, possible while the spin field is being
    // edited, gives the shortest period the field allows.
    std::int32_t seconds = options_.interval();
    if (seconds < kIntervalMin)
        seconds = kIntervalMin;
    // Milliseconds: an interval of 5 gives a 5000 ms period.
    timer_.setPeriodMs(seconds * 1000);
}


void SearchController::endEarlierSearch()
{
    // A stopped search whose last step has not come yet, or one halted by an
    // error, still has its timer and reader: a new search replaces it.
    timer_.disarm();
    if (reader_.isOpen()) {
        try {
            // A failed close is dropped; the new search opens the reader again anyway.
            reader_.close();
        } catch (...) {
        }
    }
}

void SearchController::readAddress(std::string& address)
{
    address = reader_.readAddress();
    // Raised once per address read, so position_ equals the lines consumed, which is what the
    // progress file keeps.
    ++position_;
    view_.setPanelText(kPanelPosition, intToStr(position_));
}

void SearchController::navigate(const std::string& address)
{
    try {
        host_->navigate(address);
    } catch (...) {
        // A navigation that fails is harvested on whatever the host shows.
    }
}

void SearchController::chooseList()
{
    // Empty when the dialog is cancelled; the repaint comes before that check so the window
    // redraws either way.
    auto chosen = view_.openFileDialog(files_.folder());
    view_.repaintNow();
    if (!chosen)
        return;
    options_.setAddressListPath(displayedListPath(*chosen));
    total_ = 0;
    long long counted = 0;
    try {
        countLines(options_.addressListPath(), &counted);
    } catch (...) {
        // Even when counting fails, total_ takes the lines counted so far before the error goes
        // on; the panel then keeps its old text.
        total_ = static_cast<std::int32_t>(counted);
        throw;
    }
    total_ = static_cast<std::int32_t>(counted);
    view_.setPanelText(kPanelTotal, intToStr(total_));
}

void SearchController::start()
{
    // A refusal returns before anything of the running state is reset.
    if (const auto refusal = RunStart(env_.networkCheck).refuseStart(options_.addressListPath())) {
        view_.informationBox(refusal->text);
        return;
    }
    endEarlierSearch();
    stopFlag_ = false;
    position_ = 0;
    foundCount_ = 0;
    view_.clearResults();
    setCommands(CommandState::Searching);
    setPeriod();
    view_.setPanelText(kPanelTotal, intToStr(total_));
    view_.setPanelText(kPanelFound, intToStr(foundCount_));
    view_.setPanelText(kPanelMessage, msg::kCleaning);
    env_.pause(500);
    env_.cleanCache();
    view_.setPanelText(kPanelMessage, msg::kSearching);
    // The reader opens only after the cache is cleaned; whatever firstStep or finish raises stops
    // here and does not reach the caller.
    reader_.open(options_.addressListPath());
    try {
        firstStep();
    } catch (...) {
    }
}

void SearchController::firstStep()
{
    finishing_ = false;
    // An empty list or a stop already asked for goes straight to finish, which still saves
    // progress.
    if (reader_.atEof() || stopFlag_) {
        finish();
        return;
    }
    std::string address;
    readAddress(address);
    waitCount_ = 0;
    if (host_) {
        // Tag 0 means the page is not complete yet; pageComplete() sets kPageCompleteMark.
        host_->setTag(0);
        navigate(address);
    }
    timer_.arm();
}

void SearchController::step()
{
    if (!host_)
        return;
    timer_.disarm();
    // The period is set again each step, so a changed interval counts from the next tick.
    setPeriod();
    // A page still at tag 0 gets the timer again, at most kWaitLimit times; after that it is
    // harvested as it stands.
    if (host_->tag() == 0 && waitCount_ < kWaitLimit) {
        ++waitCount_;
        timer_.arm();
        return;
    }
    waitCount_ = 0;
    harvester_->harvest();
    if (reader_.atEof() || stopFlag_) {
        finish();
        return;
    }
    std::string address;
    readAddress(address);
    host_->setTag(0);
    navigate(address);
    timer_.arm();
}

void SearchController::finish()
{
    finishing_ = true;
    // The timer is disarmed first, so no further step is armed while the search winds up.
    timer_.disarm();
    std::exception_ptr closeError;
    try {
        reader_.close();
    } catch (...) {
        // The close error is held and raised only after the lists, progress, panels and commands
        // are set, so a failed close still saves and leaves the window idle.
        closeError = std::current_exception();
    }
    files_.writeFilterLists(options_);
    files_.writeProgress(options_, position_, total_);
    view_.setPanelText(kPanelMessage, msg::kFinished);
    view_.repaintNow();
    setCommands(CommandState::Idle);
    if (onFinished_)
        onFinished_();
    if (closeError)
        std::rethrow_exception(closeError);
}

void SearchController::stop()
{
    // Only the flag is set; the next step sees it and calls finish, which saves progress.
    stopFlag_ = true;
    view_.setPanelText(kPanelMessage, msg::kStopping);
    setCommands(CommandState::Idle);
}

void SearchController::continueSearch()
{
    // refuseContinue may already have loaded position_ and total_ from the progress file.
    if (const auto refusal = RunStart(env_.networkCheck).refuseContinue(files_, options_, position_, total_)) {
        if (refusal->plainBox)
            view_.plainMessageBox(refusal->text);
        else
            view_.informationBox(refusal->text);
        return;
    }
    endEarlierSearch();
    view_.setPanelText(kPanelTotal, intToStr(total_));
    view_.setPanelText(kPanelPosition, "");
    view_.setPanelText(kPanelFound, "");
    stopFlag_ = false;
    foundCount_ = 0;
    view_.clearResults();
    setCommands(CommandState::Searching);
    setPeriod();
    view_.setPanelText(kPanelMessage, msg::kStartingContinue);
    env_.pause(1000);

    // The prompt starts at the saved position, and any line may be entered instead.
    auto entered = view_.inputDialog(msg::kBreakpointCaption, msg::kBreakpointPrompt, intToStr(position_));
    if (!entered) {
        view_.setPanelText(kPanelMessage, msg::kContinueCancelled);
        setCommands(CommandState::Idle);
        return;
    }
    position_ = strToInt(*entered);
    view_.repaintNow();

    reader_.open(options_.addressListPath());
    // Nothing to skip below 1: the position must equal the lines consumed.
    position_ = std::max(position_, 0);
    // Fewer lines than position are skipped when the list is shorter, and the reader then stands
    // at its end.
    linesSkipped_ = RunStart::skipTo(reader_, position_);
    // A used-up list closes the reader without finish, so progress is not written again.
    if (reader_.atEof()) {
        view_.setPanelText(kPanelMessage, msg::kListUsedUp);
        setCommands(CommandState::Idle);
        reader_.close();
        return;
    }
    view_.setPanelText(kPanelFound, intToStr(foundCount_));
    view_.setPanelText(kPanelMessage, msg::kCleaning);
    env_.pause(500);
    env_.cleanCache();
    view_.setPanelText(kPanelMessage, msg::kContinuing);
    try {
        firstStep();
    } catch (...) {
    }
}

void SearchController::saveProgress()
{
    // Saves the position reached so far while a search may still be running.
    files_.writeProgress(options_, position_, total_);
    view_.plainMessageBox(msg::kProgressSaved);
}

void SearchController::pageComplete()
{
    // Without a host there is no tag to mark.
    if (host_)
        host_->setTag(kPageCompleteMark);
}

} // namespace lt
