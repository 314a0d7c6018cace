/*
 * Draws a single progress line on standard error and keeps it out of the way of other output.
 * forTerminal decides whether the line is shown at all and whether it shares a terminal with the
 * links. show redraws the line in place with a carriage return and an erase-line sequence, and
 * aside clears the line and redraws it around writes to the links. Also formats addresses for
 * messages and prints the command's messages.
 */
#include "app/headless/ProgressLine.h"

#include "app/headless/ConsoleStreams.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace lt {

ProgressLine ProgressLine::forTerminal(std::FILE* err, int errFd, int outFd)
{
    const char* term = std::getenv("TERM");
    // An unset TERM counts as able to redraw.
    const bool redraws = !(term && std::string(term) == "dumb");
    ProgressLine line(err, redraws && ::isatty(errFd) == 1);
    struct stat e {};
    struct stat o {};
    // The two descriptors share a terminal when both are terminals on the same device.
    line.sharesTerminal_ = line.shown_ && ::isatty(outFd) == 1 && ::fstat(errFd, &e) == 0 && ::fstat(outFd, &o) == 0
        && e.st_rdev == o.st_rdev;
    return line;
}

void ProgressLine::aside(const std::function<void()>& write)
{
    if (!sharesTerminal_ || !drawn_) {
        write();
        return;
    }
    clear();
    try {
        write();
    } catch (...) {
        // The line is drawn again even when the write throws, before the exception goes on.
        show(text_);
        throw;
    }
    show(text_);
}

void ProgressLine::show(const std::string& text)
{
    text_ = text;
    if (!shown_)
        return;
    std::fputs(("\r\033[K" + text).c_str(), err_);
    std::fflush(err_);
    drawn_ = true;
}

void ProgressLine::clear()
{
    if (drawn_) {
        std::fputs("\r\033[K", err_);
        std::fflush(err_);
        drawn_ = false;
    }
}

std::string quotedAddress(const std::string& address)
{
    constexpr int kLongest = 200;
    std::string out;
    int characters = 0;
    for (std::size_t i = 0; i < address.size(); ++i) {
        const auto c = static_cast<unsigned char>(address[i]);
        // A character starts at a byte that does not continue one.
        if ((c & 0xC0) != 0x80 && ++characters > kLongest)
            return out + "...";
        // For example, a tab (0x09) is shown as \x09.
        if (c < 0x20 || c == 0x7f) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void say(const std::string& message)
{
    std::fprintf(ConsoleStreams::err(), "linktrawl: %s\n", message.c_str());
}

} // namespace lt
