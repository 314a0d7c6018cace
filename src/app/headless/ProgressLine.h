#pragma once
#include <cstdio>
#include <functional>
#include <string>

namespace lt {

// One line of progress on standard error, redrawn in place, shown only when
// standard error is a terminal that can redraw (TERM is not "dumb");
// cleared before any message is written there, and before the links when
// they go to the same terminal.
class ProgressLine {
public:
    ProgressLine(std::FILE* err, bool shown) : err_(err), shown_(shown) {}
    // For standard error at errFd and the links at outFd.
    static ProgressLine forTerminal(std::FILE* err, int errFd, int outFd);

    void show(const std::string& text);
    void clear();
    // Writes what write writes on the links' stream, the line put aside
    // meanwhile when both share a terminal.
    void aside(const std::function<void()>& write);

private:
    std::FILE* err_;
    bool shown_;
    bool sharesTerminal_ = false;
    bool drawn_ = false;
    std::string text_;
};

// A message of the command on standard error: "linktrawl: " and the text.
void say(const std::string& message);

// A line's address as a message quotes it: its first 200 characters, "..."
// after them when there are more, control characters as \xNN.
std::string quotedAddress(const std::string& address);

} // namespace lt
