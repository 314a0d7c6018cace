#include "net/HttpHeader.h"
#include "support/ErrorOf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace lt;

namespace {
std::string errorOf(const std::string& text)
{
    return lt::test::errorOf([&] { parseHttpHeader(text); });
}
} // namespace

TEST(HttpHeader, ReadsNameAndValueAsCurlDoes)
{
    const HttpHeader h = parseHttpHeader("X-Api-Key:  abc: def \t");
    EXPECT_EQ(h.name, "X-Api-Key");
    EXPECT_EQ(h.value, "abc: def");
    EXPECT_EQ(parseHttpHeader("Accept-Language:de").value, "de");
}

TEST(HttpHeader, RefusesWhatIsNoHeaderAndSaysWhich)
{
    EXPECT_NE(errorOf("X-Api-Key abc").find("--header 'X-Api-Key abc' is not a header"), std::string::npos);
    EXPECT_NE(errorOf(": abc").find("name"), std::string::npos);
    EXPECT_NE(errorOf("X Key: abc").find("name"), std::string::npos);
    EXPECT_NE(errorOf("X-Empty:").find("'X-Empty:' has no value"), std::string::npos);
    EXPECT_NE(errorOf("X-Empty:   ").find("no value"), std::string::npos);
    EXPECT_NE(errorOf("X-Split: a\r\nHost: b").find("control"), std::string::npos);
    EXPECT_NE(errorOf("host: other.example").find("writes Host itself"), std::string::npos);
    EXPECT_NE(errorOf("cookie: a=b").find("--cookies"), std::string::npos);
    EXPECT_NE(errorOf("User-Agent: x").find("--user-agent"), std::string::npos);
    EXPECT_EQ(headerValue("--user-agent", " Trawler/1.0 "), "Trawler/1.0");
    EXPECT_THROW(headerValue("--user-agent", ""), Error);
    EXPECT_THROW(headerValue("--user-agent", "a\nb"), Error);
}

TEST(HttpHeader, AFileOfHeadersIsReadALineEachAndItsFaultsNameTheLineNotTheValue)
{
    lt::test::TempDir dir;
    const std::string good = dir.write("good.txt", "# keys\r\nX-Api-Key: 0a1b\r\n\r\nAuthorization: Bearer t\n");
    const std::vector<lt::HttpHeader> headers = lt::readHeaderFile(good);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].name, "X-Api-Key");
    EXPECT_EQ(headers[0].value, "0a1b");
    EXPECT_EQ(headers[1].value, "Bearer t");
    const std::string bad = dir.write("bad.txt", "X-Api-Key: 0a1b\nCookie: session=s3cret\n");
    const std::string said = lt::test::errorOf([&] { lt::readHeaderFile(bad); });
    EXPECT_EQ(said, bad + " line 2 ('Cookie: ...'): give cookies with --cookies FILE");
    EXPECT_EQ(lt::test::errorOf([&] { lt::readHeaderFile(dir.file("none.txt")); }),
              "cannot read the header file " + dir.file("none.txt") + ": No such file or directory");
}
