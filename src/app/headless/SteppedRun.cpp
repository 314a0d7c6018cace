#include "app/headless/SteppedRun.h"

#include "app/headless/EnglishMessages.h"
#include "app/headless/RunSignals.h"

#include "base/Files.h"
#include "search/SearchMessages.h"
#include "search/engine/HarvestPage.h"

namespace lt {

SteppedRun::SteppedRun(RunContext& context)
    : ctx_(context), host_(ctx_.profile()), view_(ctx_.links(), ctx_.progress()), stepTimer_(timer_),
      controller_(view_, view_, stepTimer_, ctx_.files(), found_, ctx_.environment())
{
    ctx_.store().addPage(host_.page());
    view_.setPageSource(
        [this] { return ConsoleSearchView::Page{controller_.position(), host_.locationUrl()}; },
        [this] { return host_.lastAddress(); });
    view_.setTotalUnknown(ctx_.options().listStreamed);
    host_.setSnapshotOptions(ctx_.snapshotOptions());
    if (ctx_.snapshotOptions().anchorTexts)
        view_.setAnchorTextSource([this](const std::string& link) { return host_.anchorTextOf(link); });
    controller_.setLinkSchemes(ctx_.options().https ? LinkSchemes::HttpAndHttps : LinkSchemes::Http);
    controller_.bindBrowserHost(&host_);
    host_.setCompletionHandler([this] { controller_.pageComplete(); });
    controller_.setFinishedHandler([this] {
        // The last page's links reach the output before the run ends.
        if (flushPage()) {
            ctx_.summary().addRead(ctx_.links().count() - linksBefore_);
            ctx_.end(ctx_.interrupted() ? ctx_.stopCode() : kDone);
        }
    });
    QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
}

SteppedRun::~SteppedRun()
{
    controller_.bindBrowserHost(nullptr);
}

void SteppedRun::start()
{
    ctx_.guarded([this] {
        ctx_.restoreOptions(view_, [this] {
            // A list read once is not counted: the total of the search
            // saved before must not pass for its own.
            if (ctx_.options().listStreamed)
                ctx_.files().loadFilterLists(view_);
            else
                controller_.restoreAtStartup();
        });
        if (ctx_.options().continueAfter) {
            // Without a line number the controller's own default holds: the
            // saved position.
            if (*ctx_.options().continueAfter != HeadlessOptions::kSavedPosition)
                view_.answerBreakpoint(std::to_string(*ctx_.options().continueAfter));
            controller_.continueSearch();
        } else if (ctx_.options().listStreamed) {
            // Counting the lines would consume them: the total stays unknown.
            view_.setAddressListPath(ctx_.options().readsStandardInput() ? std::string(kStandardInputPath)
                                                                   : absolutePath(ctx_.options().listFile));
            controller_.start();
        } else {
            view_.answerOpenFile(absolutePath(ctx_.options().listFile));
            controller_.chooseList();
            controller_.start();
        }
    });
    if (ctx_.ended())
        return;
    if (view_.refusal()) {
        ctx_.message(ctx_.refusalText(*view_.refusal(), view_.addressListPath()));
        ctx_.end(kFailed);
        return;
    }
    if (!timer_.isActive()) {
        if (view_.panelText(kPanelMessage) == msg::kListUsedUp) {
            ctx_.endListUsedUp(controller_.position(), view_.addressListPath(), controller_.linesSkipped());
        } else {
            ctx_.message("the search could not start: the progress file or the filter lists could not be written in "
                    + ctx_.files().folder());
            ctx_.end(kFailed);
        }
        return;
    }
    // The first line is loading: the lines before it are done.
    ctx_.searchStarted();
    harvested_ = controller_.position() - 1;
    ctx_.checkpoint(view_, harvested_, controller_.total(), false);
    if (ctx_.ended())
        return;
    ctx_.startCheckpoints([this] { ctx_.checkpoint(view_, harvested_, controller_.total()); });
}

void SteppedRun::step()
{
    // What the step harvests: the page of the line read last.
    if (ctx_.ended())
        return;
    const std::int32_t line = controller_.position();
    const std::string address = host_.lastAddress();
    try {
        controller_.step();
    } catch (const std::exception& e) {
        // The run ended while the step waited for the page (a checkpoint
        // that failed): the wait was cut short, the page is not at fault.
        if (ctx_.ended())
            return;
        if (controller_.finishing()) {
            // The list is done and its links are there: only the position
            // could not be saved.
            if (flushPage()) {
                ctx_.message(messageNamingFile(e) + "; the search stopped, its position cannot be saved");
                ctx_.end(kFailed);
            }
            return;
        }
        // A signal to the whole process group ends the engine's renderer
        // with the command: that stops the search, it is no page's fault.
        if (const int signal = RunSignals::lastCaught(); signal || ctx_.interrupted()) {
            ctx_.terminate(signal ? exitStatusOfSignal(signal) : ctx_.stopCode());
            return;
        }
        ctx_.lineMessage(line, address, e.what());
        // The lines before this one are done: a continued search starts here.
        ctx_.checkpoint(view_, harvested_, controller_.total());
        ctx_.end(kFailed);
        return;
    }
    // A step that moved on to the next line has harvested this one.
    if (flushPage() && controller_.position() != line) {
        harvested_ = line;
        ctx_.summary().addRead(ctx_.links().count() - linksBefore_);
        linksBefore_ = ctx_.links().count();
    }
}

bool SteppedRun::flushPage()
{
    try {
        ctx_.progress().aside([this] { ctx_.links().pageDone(); });
        return true;
    } catch (const OutputError& e) {
        timer_.stop();
        ctx_.endOnOutputError(e, view_, controller_.total());
        return false;
    }
}

void SteppedRun::stop()
{
    controller_.stop();
}

void SteppedRun::abandon()
{
    // The page being loaded is left for --continue: the position is the
    // last line whose links are all written.
    timer_.stop();
    ctx_.checkpoint(view_, harvested_, controller_.total());
    if (!ctx_.ended())
        ctx_.end(ctx_.stopCode());
}

} // namespace lt
