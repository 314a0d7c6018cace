#pragma once
#include "app/headless/ConsoleSearchView.h"
#include "app/headless/RunContext.h"
#include "search/FoundSet.h"
#include "search/SearchController.h"
#include "search/engine/QtStepTimer.h"
#include "search/engine/WebEngineBrowserHost.h"

#include <QTimer>

namespace lt {

// The search of the window, step by step on one page: the same controller,
// harvester and files, with the console as its view.
class SteppedRun : public SearchRun {
public:
    explicit SteppedRun(RunContext& context);
    ~SteppedRun() override;

private:
    void prepareBrowser(std::function<void()> ready) override { ctx_.prepareProfile(std::move(ready)); }
    void start() override;
    void stop() override;
    void abandon() override;
    void step();
    // The harvested page's links to the output; false when that failed and
    // ended the run.
    bool flushPage();

    RunContext& ctx_;
    WebEngineBrowserHost host_;
    ConsoleSearchView view_;
    QTimer timer_;
    QtStepTimer stepTimer_;
    FoundSet found_;
    SearchController controller_;
    // Lines from the top whose links are all written.
    std::int32_t harvested_ = 0;
    std::int64_t linksBefore_ = 0; // written before the line being read
};

} // namespace lt
