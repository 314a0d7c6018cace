/*
 * Plays the window's part for the console: the search controller's result items become link lines
 * on a LinkStream, its status panels become one progress line, and its dialogs get fixed answers
 * without asking anyone.
 */
#include "app/headless/ConsoleSearchView.h"

#include "app/headless/EnglishMessages.h"

#include <chrono>
#include <cstdlib>

namespace lt {

ConsoleSearchView::ConsoleSearchView(LinkStream& links, ProgressLine& progress) : links_(links), progress_(progress)
{
}

void ConsoleSearchView::setPageSource(std::function<Page()> harvested, std::function<std::string()> loading)
{
    harvested_ = std::move(harvested);
    loading_ = std::move(loading);
}

// The item takes the line and location of the page being harvested, or an empty Page when no
// source was set. It returns the count before adding, so items are numbered 0, 1, 2.
int ConsoleSearchView::appendItem(const std::string& caption)
{
    const Page page = harvested_ ? harvested_() : Page{};
    links_.add(page.line, page.location, caption, anchorText_ ? anchorText_(caption) : std::string());
    return appended_++;
}

void ConsoleSearchView::setPanelText(int panel, const std::string& text)
{
    // Out-of-range panel numbers are ignored.
    if (panel < 0 || panel >= kStatusPanelCount)
        return;
    panels_[panel] = text;
    if (panel == kPanelPosition && !text.empty()) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        // strtoll reads the panel's leading digits: "120" records position 120 at the current time
        // in seconds.
        rate_.record(std::chrono::duration<double>(now).count(), std::strtoll(text.c_str(), nullptr, 10));
    }
    // For example "120/400  found 7", then the rate, then the message in English; the total shows
    // "?" when it is unknown.
    std::string line = panels_[kPanelPosition] + "/" + (totalUnknown_ ? "?" : panels_[kPanelTotal]) + "  found "
        + panels_[kPanelFound]
        + rate_.describe(totalUnknown_ ? std::nullopt
                                       : std::optional<std::int64_t>(std::strtoll(panels_[kPanelTotal].c_str(),
                                                                                  nullptr, 10)))
        + "  " + inEnglish(panels_[kPanelMessage]);
    if (loading_) {
        std::string address = loading_();
        // Longer addresses keep 57 characters plus "...", 60 in all.
        if (address.size() > 60)
            address = address.substr(0, 57) + "...";
        line += "  " + address;
    }
    progress_.show(line);
}

std::optional<std::string> ConsoleSearchView::inputDialog(const std::string&, const std::string&,
                                                          const std::string& initial)
{
    // A set breakpoint answer wins; otherwise the dialog's initial text is taken, as if accepted.
    return breakpointAnswer_ ? breakpointAnswer_ : std::optional<std::string>(initial);
}

std::optional<std::string> ConsoleSearchView::openFileDialog(const std::string&)
{
    return openFileAnswer_;
}

} // namespace lt
