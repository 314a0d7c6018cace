#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lt::test {

// A made-up web for crawl tests and benches, computed from the address
// alone (it keeps nothing per page): pages http(s)://[www.]a.example/p/N
// of one site and http://b.example/x/N of another, each with links drawn
// from a generator seeded by the page: cycles, self-links, a chain that
// goes deep, links out of the site, one spelling or another of one page,
// a hub that links to hubLinks pages, redirects and redirect loops.
class FakeSiteGraph {
public:
    struct Shape {
        std::uint64_t pages = 1000;
        int links = 8;
        std::uint64_t hubLinks = 0; // page 1's links, when more than 0
        std::uint64_t seed = 1;
    };
    struct Page {
        std::optional<std::string> finalAddress; // after redirects; nothing: it did not load
        std::vector<std::string> links;
    };

    explicit FakeSiteGraph(Shape shape) : s_(shape) {}

    std::string address(std::uint64_t i) const
    {
        const char* scheme = i % 7 == 6 ? "https://" : "http://";
        return scheme + std::string(i % 5 == 4 ? "www." : "") + "a.example/p/" + std::to_string(i);
    }
    std::string other(std::uint64_t i) const { return "http://b.example/x/" + std::to_string(i); }

    // What loading the page at key shows.
    Page visit(const std::string& key) const
    {
        Page p;
        const std::size_t slash = key.rfind('/');
        const std::uint64_t i = std::stoull(key.substr(slash + 1)) % s_.pages;
        Rng r{s_.seed * 1000003 + i + (key.find("b.example") != std::string::npos ? 7777777 : 0)};
        if (key.find("b.example") == std::string::npos && key != address(i))
            return p; // a page of no such address
        if (i % 29 == 5)
            return p; // a redirect loop: nothing loads
        std::uint64_t shown = i;
        if (i % 13 == 3) {
            shown = (i + 1) % s_.pages; // redirected to the next page
            r = Rng{s_.seed * 1000003 + shown};
        }
        p.finalAddress = key.find("b.example") != std::string::npos ? key : address(shown);
        if (shown == 1 && s_.hubLinks > 0) {
            for (std::uint64_t j = 0; j < s_.hubLinks; ++j)
                p.links.push_back(address(j % s_.pages));
        }
        for (int k = 0; k < s_.links; ++k) {
            const std::uint64_t roll = r.next() % 10, j = r.next() % s_.pages;
            if (roll == 0)
                p.links.push_back(spelled(shown, r.next()));
            else if (roll == 1)
                p.links.push_back(other(j));
            else if (roll <= 3)
                p.links.push_back(spelled((shown + 1) % s_.pages, r.next())); // the chain
            else
                p.links.push_back(spelled(j, r.next()));
        }
        return p;
    }

    // Page i as a link may spell it.
    std::string spelled(std::uint64_t i, std::uint64_t how) const
    {
        std::string a = address(i);
        switch (how % 6) {
        case 0: return a + "#part";
        case 1: return a.replace(a.find("/p/"), 3, "/p/./");
        case 2: return a.replace(a.find("/p/"), 3, "/%70/");
        case 3: return a.replace(0, a.find("/p/"), upper(a.substr(0, a.find("/p/"))));
        case 4: return a.replace(a.find("/p/"), 3, "/q/../p/");
        default: return a;
        }
    }

private:
    struct Rng {
        std::uint64_t x;
        std::uint64_t next()
        {
            x += 0x9E3779B97F4A7C15ull;
            std::uint64_t z = x;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            return z ^ (z >> 31);
        }
    };
    static std::string upper(std::string s)
    {
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }

    Shape s_;
};

} // namespace lt::test
