#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lt {

// The product token a crawler names itself by in robots.txt, taken from a
// User-Agent string as Google's robots library takes it: its leading run of
// letters, "_" and "-" ("Mozilla/5.0 (X11...)" -> "Mozilla"). The caller
// decides which string to pass.
std::string productToken(std::string_view userAgent);

// The rules of one robots.txt for one product token (RFC 9309).
// - The groups whose user-agent names the token (case-insensitively, up to
//   its first space) are merged; when there is none, the "*" groups are.
//   Rules outside a group are ignored; a group is ended by a user-agent
//   line that follows a rule.
// - The longest matching pattern wins, Allow winning a tie; "*" matches any
//   run of bytes, a final "$" the end. Patterns and paths are compared in
//   canonical percent-encoding (RFC 9309 2.2.2: non-ASCII escaped, escapes
//   of unreserved characters decoded), so "/%7Efoo" and "/~foo" agree.
// - /robots.txt itself is always allowed.
// - The first kParseBytes are read (the RFC asks for at least 500 KiB).
// - Sitemap lines are collected wherever they stand.
class RobotsRules {
public:
    static constexpr std::size_t kParseBytes = 512 * 1024;

    static RobotsRules allowAll();
    static RobotsRules disallowAll();
    // Everything disallowed because the file could not be had; why says
    // so ("robots.txt answered HTTP 500: the site counts as disallowed").
    static RobotsRules unavailable(std::string why);
    static RobotsRules parse(std::string_view body, std::string_view productToken);
    // The rules for an answer of the caller's fetch after its redirects:
    // status nothing = unreachable (no answer, a network error, a time-out).
    // 2xx: the body's rules. 3xx left after the redirects and 4xx: the file
    // is unavailable, everything is allowed. 5xx, unreachable and anything
    // else: everything is disallowed.
    static RobotsRules fromAnswer(std::optional<int> status, std::string_view body, std::string_view productToken);

    // pathAndQuery: "/" and on, as CrawlAddress::pathAndQuery gives it.
    bool allows(std::string_view pathAndQuery) const;
    // The robots.txt could not be read (a 5xx, no answer): all is disallowed.
    bool unreadable() const { return disallowAll_; }
    const std::vector<std::string>& sitemaps() const { return sitemaps_; }
    // Why every page is disallowed, when no file could be had; else empty.
    const std::string& unavailableWhy() const { return why_; }

private:
    struct Rule {
        std::string pattern; // canonical escapes; "*" and a final "$" special
        bool allow = false;
    };
    static bool matches(std::string_view pattern, std::string_view path);

    std::vector<Rule> rules_;
    std::vector<std::string> sitemaps_;
    bool disallowAll_ = false;
    std::string why_;
};

} // namespace lt
