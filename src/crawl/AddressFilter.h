#pragma once
#include <memory>
#include <string>
#include <vector>

namespace re2 {
class RE2;
}

namespace lt {

// --include and --exclude: an address passes when at least one include
// pattern (if any were given) and no exclude pattern is found in it. The
// patterns are RE2 syntax, searched in the whole normalized address.
// RE2 because addresses come from the pages read and may be 2 MiB long:
// it matches in time linear in the address and in bounded stack, where a
// backtracking engine (std::regex) recurses per character and can overflow
// the stack or take exponential time on a hostile pattern or address.
class AddressFilter {
public:
    // Throws Error naming the pattern that does not compile.
    AddressFilter(const std::vector<std::string>& include, const std::vector<std::string>& exclude);
    ~AddressFilter();
    AddressFilter(AddressFilter&&) noexcept;

    bool passes(const std::string& key) const;

private:
    std::vector<std::unique_ptr<re2::RE2>> include_;
    std::vector<std::unique_ptr<re2::RE2>> exclude_;
};

} // namespace lt
