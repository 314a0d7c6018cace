/*
 * Writes a LineRecord as one line of JSON ending in a newline, with its fields in a fixed order
 * and optional ones only when set. Helpers append a quoted name and then a value; text is escaped
 * with appendJsonString, and absent text is written as null.
 */
#include "search/LineRecord.h"

#include "search/LinkOutput.h"

namespace lt {

namespace {

void appendField(std::string& out, const char* name)
{
    // out starts as "{", so only a field after the first one gets a comma.
    out += out.size() > 1 ? ",\"" : "\"";
    out += name;
    out += "\":";
}

void appendText(std::string& out, const char* name, const std::optional<std::string>& text)
{
    appendField(out, name);
    if (text) {
        out += '"';
        appendJsonString(out, *text);
        out += '"';
    } else
        out += "null";
}

void appendNumber(std::string& out, const char* name, std::int64_t n)
{
    appendField(out, name);
    out += std::to_string(n);
}

} // namespace

const char* outcomeName(LineRecord::Outcome outcome)
{
    switch (outcome) {
    case LineRecord::Outcome::Read:
        return "read";
    case LineRecord::Outcome::Failed:
        return "failed";
    case LineRecord::Outcome::Skipped:
        return "skipped";
    }
    // Reached only for a value outside the three named ones.
    return "read";
}

std::string reportLine(const LineRecord& r)
{
    std::string out = "{";
    appendNumber(out, "line", r.line);
    if (r.address.size() > kLongestQuotedAddress) {
        // A line of megabytes is no address; its length says what it was.
        std::size_t cut = kLongestQuotedAddress;
        // Steps back over UTF-8 continuation bytes (10xxxxxx), so the cut never splits a
        // character.
        while (cut > 0 && (static_cast<unsigned char>(r.address[cut]) & 0xC0) == 0x80)
            --cut;
        appendText(out, "address", r.address.substr(0, cut) + "...");
        // address_bytes gives the full length of the address that was cut.
        appendNumber(out, "address_bytes", static_cast<std::int64_t>(r.address.size()));
    } else {
        appendText(out, "address", r.address);
    }
    if (r.link)
        appendText(out, "link", r.link);
    appendText(out, "final", r.final);
    appendField(out, "status");
    out += r.status ? std::to_string(*r.status) : "null";
    appendText(out, "type", r.type);
    appendText(out, "outcome", std::string(outcomeName(r.outcome)));
    appendText(out, "reason", r.reason);
    appendNumber(out, "links", r.links);
    appendNumber(out, "ms", r.ms);
    appendNumber(out, "tries", r.tries);
    if (r.scrollBound)
        appendText(out, "scroll", std::string("bound"));
    if (r.depth) {
        appendNumber(out, "depth", *r.depth);
        appendField(out, "from");
        // A from of 0, or none, is written as null.
        out += r.from && *r.from > 0 ? std::to_string(*r.from) : "null";
    }
    if (r.via)
        appendText(out, "via", std::string(r.via));
    if (!r.whyBrowser.empty())
        appendText(out, "why_browser", r.whyBrowser);
    if (!r.whyHttp.empty())
        appendText(out, "why_http", r.whyHttp);
    if (!r.differed.empty())
        appendText(out, "differed", r.differed);
    if (!r.stages.empty()) {
        appendField(out, "stages");
        out += '{';
        for (std::size_t i = 0; i < r.stages.size(); ++i)
            out += (i ? ",\"" : "\"") + r.stages[i].first + "\":" + std::to_string(r.stages[i].second);
        out += '}';
    }
    out += "}\n";
    return out;
}

} // namespace lt
