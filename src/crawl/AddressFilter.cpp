/*
 * Compiles the --include and --exclude patterns into RE2 objects once, then tests normalized
 * addresses against them. An address must match at least one include pattern when there are any,
 * and no exclude pattern.
 */
#include "crawl/AddressFilter.h"

#include "base/Error.h"

#include <re2/re2.h>

namespace lt {

namespace {

std::vector<std::unique_ptr<re2::RE2>> compiled(const std::vector<std::string>& patterns, const char* option)
{
    re2::RE2::Options options;
    // A bad pattern is reported only through the Error thrown below, not also logged by RE2.
    options.set_log_errors(false);
    // Room for long alternations of addresses; matching stays linear.
    options.set_max_mem(64 << 20);
    std::vector<std::unique_ptr<re2::RE2>> out;
    for (const std::string& p : patterns) {
        auto re = std::make_unique<re2::RE2>(p, options);
        if (!re->ok())
            throw Error(std::string(option) + " " + p + ": " + re->error());
        out.push_back(std::move(re));
    }
    return out;
}

} // namespace

AddressFilter::AddressFilter(const std::vector<std::string>& include, const std::vector<std::string>& exclude)
    : include_(compiled(include, "--include"))
    , exclude_(compiled(exclude, "--exclude"))
{
}

AddressFilter::~AddressFilter() = default;
AddressFilter::AddressFilter(AddressFilter&&) noexcept = default;

bool AddressFilter::passes(const std::string& key) const
{
    // With no include patterns every address counts as included, and only the excludes can reject
    // it.
    bool included = include_.empty();
    for (const auto& re : include_) {
        // PartialMatch searches anywhere in the key; a pattern must use ^ or $ to anchor itself.
        if (re2::RE2::PartialMatch(key, *re)) {
            included = true;
            break;
        }
    }
    if (!included)
        return false;
    for (const auto& re : exclude_) {
        if (re2::RE2::PartialMatch(key, *re))
            return false;
    }
    return true;
}

} // namespace lt
