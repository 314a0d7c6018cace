#include "app/headless/SteppedRun.h"

#include "app/headless/EnglishMessages.h"
#include "app/headless/RunSignals.h"

#include "base/Files.h"
#include "search/SearchMessages.h"
#include "search/engine/HarvestPage.h"

namespace lt {

SteppedRun::SteppedRun(const HeadlessOptions& options, const PageAccess& access, QApplication& app,
                         const StateFolder& state, RunFiles& runFiles)
    : HeadlessRun(options, access, app, state, runFiles), host_(profile_), view_(links_, progress_), stepTimer_(timer_),
      controller_(view_, view_, stepTimer_, files_, found_, environment())
{
    store_.addPage(host_.page());
    view_.setPageSource(
        [this] { return ConsoleSearchView::Page{controller_.position(), host_.locationUrl()}; },
        [this] { return host_.lastAddress(); });
    view_.setTotalUnknown(options.listStreamed);
    host_.setSnapshotOptions(snapshotOptions());
    if (snapshotOptions().anchorTexts)
        view_.setAnchorTextSource([this](const std::string& link) { return host_.anchorTextOf(link); });
    controller_.setLinkSchemes(options.https ? LinkSchemes::HttpAndHttps : LinkSchemes::Http);
    controller_.bindBrowserHost(&host_);
    host_.setCompletionHandler([this] { controller_.pageComplete(); });
    controller_.setFinishedHandler([this] {
        // The last page's links reach the output before the run ends.
        if (flushPage()) {
            summary_.addRead(links_.count() - linksBefore_);
            end(interrupted_ ? stopCode() : kDone);
        }
    });
    QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
}

SteppedRun::~SteppedRun()
{
    controller_.bindBrowserHost(nullptr);
}

void SteppedRun::startSearch()
{
    guarded([this] {
        restoreOptions(view_, [this] {
            // A list read once is not counted: the total of the search
            // saved before must not pass for its own.
            if (options_.listStreamed)
                files_.loadFilterLists(view_);
            else
                controller_.restoreAtStartup();
        });
        if (options_.continueAfter) {
            // Without a line number the controller's own default holds: the
            // saved position.
            if (*options_.continueAfter != HeadlessOptions::kSavedPosition)
                view_.answerBreakpoint(std::to_string(*options_.continueAfter));
            controller_.continueSearch();
        } else if (options_.listStreamed) {
            // Counting the lines would consume them: the total stays unknown.
            view_.setAddressListPath(options_.readsStandardInput() ? std::string(kStandardInputPath)
                                                                   : absolutePath(options_.listFile));
            controller_.start();
        } else {
            view_.answerOpenFile(absolutePath(options_.listFile));
            controller_.chooseList();
            controller_.start();
        }
    });
    if (ended())
        return;
    if (view_.refusal()) {
        message(refusalText(*view_.refusal(), view_.addressListPath()));
        end(kFailed);
        return;
    }
    if (!timer_.isActive()) {
        if (view_.panelText(kPanelMessage) == msg::kListUsedUp) {
            endListUsedUp(controller_.position(), view_.addressListPath(), controller_.linesSkipped());
        } else {
            message("the search could not start: the progress file or the filter lists could not be written in "
                    + files_.folder());
            end(kFailed);
        }
        return;
    }
    // The first line is loading: the lines before it are done.
    searchStarted();
    harvested_ = controller_.position() - 1;
    checkpoint(view_, harvested_, controller_.total(), false);
    if (ended())
        return;
    startCheckpoints([this] { checkpoint(view_, harvested_, controller_.total()); });
}

void SteppedRun::step()
{
    // What the step harvests: the page of the line read last.
    if (ended())
        return;
    const std::int32_t line = controller_.position();
    const std::string address = host_.lastAddress();
    try {
        controller_.step();
    } catch (const std::exception& e) {
        // The run ended while the step waited for the page (a checkpoint
        // that failed): the wait was cut short, the page is not at fault.
        if (ended())
            return;
        if (controller_.finishing()) {
            // The list is done and its links are there: only the position
            // could not be saved.
            if (flushPage()) {
                message(messageNamingFile(e) + "; the search stopped, its position cannot be saved");
                end(kFailed);
            }
            return;
        }
        // A signal to the whole process group ends the engine's renderer
        // with the command: that stops the search, it is no page's fault.
        if (const int signal = RunSignals::lastCaught(); signal || interrupted_) {
            terminate(signal ? exitStatusOfSignal(signal) : stopCode());
            return;
        }
        lineMessage(line, address, e.what());
        // The lines before this one are done: a continued search starts here.
        checkpoint(view_, harvested_, controller_.total());
        end(kFailed);
        return;
    }
    // A step that moved on to the next line has harvested this one.
    if (flushPage() && controller_.position() != line) {
        harvested_ = line;
        summary_.addRead(links_.count() - linksBefore_);
        linksBefore_ = links_.count();
    }
}

bool SteppedRun::flushPage()
{
    try {
        progress_.aside([this] { links_.pageDone(); });
        return true;
    } catch (const OutputError& e) {
        timer_.stop();
        endOnOutputError(e, view_, controller_.total());
        return false;
    }
}

void SteppedRun::stopSearch()
{
    controller_.stop();
}

void SteppedRun::abandonSearch()
{
    // The page being loaded is left for --continue: the position is the
    // last line whose links are all written.
    timer_.stop();
    checkpoint(view_, harvested_, controller_.total());
    if (!ended())
        end(stopCode());
}

} // namespace lt
