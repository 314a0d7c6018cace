/*
 * Parses a robots.txt body into the allow and disallow rules for one product token and judges
 * paths against them. parse() splits lines, reads each as a key and a value, and tracks which
 * groups name the token or "*". It keeps the token's rules when any group names it, else the "*"
 * ones. allows() compares the canonical path with each kept pattern through matches().
 */
#include "crawl/RobotsRules.h"
#include "text/AsciiText.h"

#include "crawl/PercentEncoding.h"

#include <algorithm>
#include <cctype>

namespace lt {

namespace {

bool sameLetters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}


// A pattern in the form paths are compared in; "*" and "$" are sub-delims
// and so keep their raw form, where an escaped "%2A" stays a plain byte.
std::string canonicalPattern(std::string_view value)
{
    return canonicalEscapes(value, AddressPart::Query);
}

struct Line {
    std::string_view key;
    std::string_view value;
};

// "key: value # comment"; a missing colon is read as a space after the key
// ("disallow /"), a common typo.
std::optional<Line> readLine(std::string_view line)
{
    // The comment is cut before the colon is sought, so a value loses everything from its first
    // "#".
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    line = trimmedBlanks(line);
    if (line.empty())
        return std::nullopt;
    std::size_t sep = line.find(':');
    if (sep == std::string_view::npos) {
        // Without a colon, the first blank splits key from value: "disallow /x" gives "disallow"
        // and "/x". A lone word gives no line.
        sep = line.find_first_of(" \t");
        if (sep == std::string_view::npos)
            return std::nullopt;
    }
    return Line{trimmedBlanks(line.substr(0, sep)), trimmedBlanks(line.substr(sep + 1))};
}

} // namespace

std::string productToken(std::string_view userAgent)
{
    std::size_t n = 0;
    // Digits end the run too: "FooBot/2.1" gives "FooBot" and "Bot2" gives "Bot", while "*" gives
    // an empty token.
    while (n < userAgent.size()
           && (std::isalpha(static_cast<unsigned char>(userAgent[n])) || userAgent[n] == '_' || userAgent[n] == '-'))
        ++n;
    return std::string(userAgent.substr(0, n));
}

RobotsRules RobotsRules::allowAll()
{
    return RobotsRules();
}

RobotsRules RobotsRules::disallowAll()
{
    RobotsRules r;
    r.disallowAll_ = true;
    return r;
}

RobotsRules RobotsRules::unavailable(std::string why)
{
    RobotsRules r = disallowAll();
    r.why_ = std::move(why);
    return r;
}

RobotsRules RobotsRules::fromAnswer(std::optional<int> status, std::string_view body, std::string_view token)
{
    // Only 2xx is parsed. 300 to 499 allow everything; no status, below 200, or from 500 on
    // disallow everything.
    if (status && *status >= 200 && *status < 300)
        return parse(body, token);
    if (status && *status >= 300 && *status < 500)
        return allowAll();
    return disallowAll();
}

RobotsRules RobotsRules::parse(std::string_view body, std::string_view token)
{
    body = body.substr(0, kParseBytes);
    // A byte order mark, or what is left of one, is skipped.
    for (const char b : {'\xEF', '\xBB', '\xBF'}) {
        if (!body.empty() && body.front() == b)
            body.remove_prefix(1);
    }
    RobotsRules r;
    std::vector<Rule> mine, global;
    // Both group flags can hold at once when one group's user-agent lines name the token and "*".
    // inRules makes the next user-agent line open a new group, and anyMine records that some group
    // named the token.
    bool groupIsMine = false, groupIsGlobal = false, inRules = false, anyMine = false;
    while (!body.empty()) {
        const std::size_t end = std::min(body.find_first_of("\r\n"), body.size());
        const std::optional<Line> line = readLine(body.substr(0, end));
        body.remove_prefix(end);
        if (!body.empty() && body.front() == '\r')
            body.remove_prefix(1);
        if (!body.empty() && body.front() == '\n')
            body.remove_prefix(1);
        if (!line)
            continue;
        if (sameLetters(line->key, "user-agent")) {
            if (inRules) {
                groupIsMine = groupIsGlobal = inRules = false;
            }
            // Only the product name counts ("FooBot/2.1 (+info)" names FooBot).
            const std::string name = productToken(line->value);
            if (line->value == "*" || line->value.starts_with("* ") || line->value.starts_with("*\t"))
                groupIsGlobal = true;
            else if (!token.empty() && sameLetters(name, token))
                groupIsMine = anyMine = true;
        } else if (sameLetters(line->key, "allow") || sameLetters(line->key, "disallow")) {
            inRules = true;
            if (line->value.empty())
                continue; // "Disallow:" with nothing matches nothing
            const Rule rule{canonicalPattern(line->value), sameLetters(line->key, "allow")};
            // A rule before any user-agent line has neither flag set and is dropped. A rule in a
            // group naming both goes to both lists.
            if (groupIsMine)
                mine.push_back(rule);
            if (groupIsGlobal)
                global.push_back(rule);
        } else if (sameLetters(line->key, "sitemap")) {
            if (!line->value.empty())
                r.sitemaps_.emplace_back(line->value);
        }
    }
    r.rules_ = anyMine ? std::move(mine) : std::move(global);
    return r;
}

bool RobotsRules::matches(std::string_view pattern, std::string_view path)
{
    const bool anchored = !pattern.empty() && pattern.back() == '$';
    if (anchored)
        pattern.remove_suffix(1);
    // Leftmost matching of each piece between stars is exact for such
    // patterns, and linear in the path for each piece.
    std::size_t star = pattern.find('*');
    std::string_view piece = pattern.substr(0, star);
    // The first piece must be a prefix of the path. A pattern without stars is thus a prefix
    // match, or an equality when anchored.
    if (path.substr(0, piece.size()) != piece)
        return false;
    if (star == std::string_view::npos)
        return !anchored || path.size() == piece.size();
    std::size_t at = piece.size();
    pattern.remove_prefix(star + 1);
    while (true) {
        star = pattern.find('*');
        piece = pattern.substr(0, star);
        if (star == std::string_view::npos) {
            if (anchored)
                return path.size() >= at + piece.size() && path.substr(path.size() - piece.size()) == piece;
            return path.find(piece, at) != std::string_view::npos;
        }
        const std::size_t found = path.find(piece, at);
        if (found == std::string_view::npos)
            return false;
        at = found + piece.size();
        pattern.remove_prefix(star + 1);
    }
}

bool RobotsRules::allows(std::string_view pathAndQuery) const
{
    const std::string path = canonicalPattern(pathAndQuery);
    // This is checked before disallowAll_, so even a site that counts as disallowed leaves
    // /robots.txt allowed.
    if (path == "/robots.txt")
        return true;
    if (disallowAll_)
        return false;
    std::size_t best = 0;
    bool allowed = true, matched = false;
    for (const Rule& rule : rules_) {
        if (!matches(rule.pattern, path))
            continue;
        // Length is that of the stored pattern, with "*" and "$" counted. Example: Disallow "/a"
        // and Allow "/a/b" both match "/a/b/c", and the longer Allow wins. When nothing matches,
        // the path is allowed.
        if (!matched || rule.pattern.size() > best) {
            best = rule.pattern.size();
            allowed = rule.allow;
            matched = true;
        } else if (rule.pattern.size() == best && rule.allow) {
            allowed = true;
        }
    }
    return allowed;
}

} // namespace lt
