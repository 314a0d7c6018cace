// What a line of the list names: whether the engine can load it as a page.
#include "search/LineAddress.h"
#include "text/LineReader.h"

#include <gtest/gtest.h>

using namespace lt;

TEST(AddressProblem, WebAddressesFilesAndTheEnginesOwnLoad)
{
    for (const char* ok : {"http://example.com/", "HTTPS://Example.COM:8443/a?b#c", "http://user:pw@host.example/",
                           "http://[::1]:8080/x", "http://127.0.0.1/", "example.com/forum/1", "localhost:8080/x",
                           "http://xn--fiq228c.example/", "http://\xe4\xb8\xad\xe6\x96\x87.example/",
                           "/var/www/list.html", "file:///tmp/a.html", "about:blank", "data:text/html,<a>",
                           "chrome://kill", "view-source:http://a.example/", "http://host.example:/"})
        EXPECT_EQ(addressProblem(ok), std::nullopt) << ok;
    EXPECT_EQ(addressProblem(""), std::nullopt); // a blank line names nothing
}

TEST(AddressProblem, WhatCannotBeAPageIsSaidInWords)
{
    for (const char* bad : {"http://", "https:///path", "http://[zz]/", "http://[]/", "http://a b/",
                            "http://host.example:99999/", "http://host.example:8x/", "http:example.com",
                            "http://<script>/", "exa\"mple.com/x"})
        EXPECT_EQ(addressProblem(bad), "not an address") << bad;
    EXPECT_EQ(addressProblem(std::string("http://a\0b/", 11)), "not an address");
    EXPECT_EQ(addressProblem("http://a.example/\x7f"), "not an address");
    EXPECT_EQ(addressProblem("ftp://files.example/x"), "unsupported scheme ftp");
    EXPECT_EQ(addressProblem("mailto:mods@forum.example"), "unsupported scheme mailto");
    EXPECT_EQ(addressProblem("JavaScript:void(0)"), "unsupported scheme javascript");
    EXPECT_EQ(addressProblem("gopher://hole.example/"), "unsupported scheme gopher");
    EXPECT_EQ(addressProblem("data:," + std::string(kLongestAddress - 6, 'a')), std::nullopt);
    EXPECT_EQ(addressProblem(std::string(kLongestAddress + 1, 'a')), "address longer than 2 MiB");
    // No server takes such a request line; a host that is none is said at once.
    const std::string path = "http://h.example/" + std::string(kLongestSentAddress, 'p');
    EXPECT_EQ(addressProblem(path.substr(0, kLongestSentAddress)), std::nullopt);
    EXPECT_EQ(addressProblem(path), "address longer than 64 KiB, more than web servers take");
    for (const char* bad : {"http://junk%FF%FE/", "http://a%20b.example/", "https://a%25b.example/",
                            "http://\xff\xe4\xb8\xad.example/", "www.a%2Fb.example/x"})
        EXPECT_EQ(addressProblem(bad), "bad host name") << bad;
    EXPECT_EQ(addressProblem("http://%E4%B8%AD.example/"), std::nullopt);
}
