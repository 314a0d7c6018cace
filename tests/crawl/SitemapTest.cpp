// Sitemaps and sitemap indexes, read as they stream in.
#include "base/Error.h"
#include "crawl/SitemapWalk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <zlib.h>

#include <cstring>
#include <map>

using namespace lt;

namespace {

// Bytes given out a few at a time, so every boundary falls somewhere.
ByteSource bytesOf(std::string data, std::size_t piece = 7)
{
    return [data = std::move(data), at = std::size_t{0}, piece](char* out, std::size_t size) mutable {
        const std::size_t n = std::min({size, piece, data.size() - at});
        std::memcpy(out, data.data() + at, n);
        at += n;
        return n;
    };
}

std::string gzipped(const std::string& text)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<std::string> addressesIn(const std::string& doc)
{
    std::vector<std::string> out;
    SitemapReader::read(bytesOf(doc), [&](std::string_view a, bool listed) {
        out.push_back((listed ? "index:" : "") + std::string(a));
        return true;
    });
    return out;
}

const char* const kUrlset = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE urlset [<!ENTITY site "http://a.example">]>
<s:urlset xmlns:s="http://www.sitemaps.org/schemas/sitemap/0.9">
  <s:url><s:loc>
     http://a.example/1?x=1&amp;y=2
  </s:loc><s:lastmod>2024-01-01</s:lastmod></s:url>
  <s:url><s:loc><![CDATA[http://a.example/2?x=<3>]]></s:loc></s:url>
  <s:url><s:loc>&site;/3</s:loc><image><loc>http://a.example/picture.png</loc></image></s:url>
  <s:url><s:loc></s:loc></s:url>
</s:urlset>)";

} // namespace

TEST(SitemapReader, XmlGzipAndTextInDocumentOrder)
{
    const std::vector<std::string> pages = {"http://a.example/1?x=1&y=2", "http://a.example/2?x=<3>",
                                            "http://a.example/3"};
    EXPECT_EQ(addressesIn(kUrlset), pages);
    EXPECT_EQ(addressesIn(gzipped(kUrlset)), pages);
    EXPECT_EQ(addressesIn(gzipped(kUrlset) + gzipped("")), pages) << "two gzip members";
    EXPECT_EQ(addressesIn("\xEF\xBB\xBFhttp://a.example/1\r\n\n  http://a.example/2  \nhttp://a.example/3"),
              (std::vector<std::string>{"http://a.example/1", "http://a.example/2", "http://a.example/3"}));
    EXPECT_EQ(addressesIn("<sitemapindex><sitemap><loc>http://a.example/s1.xml</loc></sitemap></sitemapindex>"),
              (std::vector<std::string>{"index:http://a.example/s1.xml"}));
    for (const std::string& broken : std::vector<std::string>{"<html><body>not found</body></html>",
                                                              "<urlset><url><loc>http://a/1</loc></url><url>",
                                     gzipped(kUrlset).substr(0, 40)})
        EXPECT_THROW(addressesIn(broken), Error) << broken;
}

TEST(SitemapReader, FiftyThousandAddressesStreamInFlatMemory)
{
    // A 50,000-address sitemap of some 5 MB made as it is read: the heap in
    // use must not grow with what was read.
    std::string pending = "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
    int made = 0;
    ByteSource source = [&](char* out, std::size_t size) -> std::size_t {
        if (pending.empty() && made <= 50000)
            pending = made++ < 50000 ? "<url><loc>http://a.example/" + std::string(80, 'x') + "</loc></url>"
                                     : "</urlset>";
        const std::size_t n = std::min(size, pending.size());
        std::memcpy(out, pending.data(), n);
        pending.erase(0, n);
        return n;
    };
    std::size_t count = 0, heapAt1000 = 0, heapAtEnd = 0;
    SitemapReader::read(source, [&](std::string_view, bool) {
        ++count;
        if (count == 1000)
            heapAt1000 = mallinfo2().uordblks;
        heapAtEnd = mallinfo2().uordblks;
        return true;
    });
    EXPECT_EQ(count, 50000u);
    EXPECT_LT(heapAtEnd, heapAt1000 + 256 * 1024);
}

// The walk driven as its caller drives it: each sitemap it names fetched
// from site, one at a time.
static void walkAll(const std::map<std::string, std::string>& site, SitemapWalk::Limits limits, const std::string& root,
             std::vector<std::string>& found, std::vector<std::string>& problems)
{
    SitemapWalk walk(limits, [&](const std::string& a) { found.push_back(a); },
                     [&](const std::string& p) { problems.push_back(p); });
    walk.add(root);
    while (const std::optional<std::string> address = walk.next()) {
        const auto it = site.find(*address);
        if (it == site.end())
            walk.failed("404 Not Found");
        else
            walk.read(bytesOf(it->second));
    }
}

// A gzip bomb, entities that expand without end and sitemaps that list
// each other each end with a reason, in bounded time and memory.
TEST(SitemapReader, BombsAndLoopsEndWithAReason)
{
    // 101 MiB of blanks in a urlset: some 100 KB gzipped.
    const std::string bomb =
        gzipped("<urlset><url><loc>http://a.example/1</loc></url>" + std::string(101 << 20, ' ') + "</urlset>");
    const std::size_t heapBefore = mallinfo2().uordblks;
    std::string laughs = "<!DOCTYPE urlset [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 10; ++i) {
        std::string ten;
        for (int k = 0; k < 10; ++k)
            ten += "&l" + std::to_string(i - 1) + ";";
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + ten + "\">";
    }
    laughs += "]><urlset><url><loc>http://a.example/1</loc><lastmod>&l10;</lastmod></url></urlset>";
    for (const auto& [doc, why] : std::vector<std::pair<std::string, std::string>>{
             {bomb, "sitemap larger than 100 MiB"}, {laughs, "limit on input amplification factor"}}) {
        try {
            addressesIn(doc);
            ADD_FAILURE() << why;
        } catch (const Error& e) {
            EXPECT_THAT(std::string(e.what()), testing::HasSubstr(why));
        }
    }
    EXPECT_LT(mallinfo2().uordblks, heapBefore + (16 << 20));
}

TEST(SitemapWalk, IndexesBrokenChildrenAndBounds)
{
    std::map<std::string, std::string> site = {
        {"http://a.example/index.xml", "<sitemapindex><sitemap><loc>http://a.example/one.xml</loc></sitemap>"
                                       "<sitemap><loc>http://a.example/missing.xml</loc></sitemap>"
                                       "<sitemap><loc>http://a.example/broken.xml</loc></sitemap>"
                                       "<sitemap><loc>HTTP://A.EXAMPLE/index.xml#again</loc></sitemap>"
                                       "<sitemap><loc>http://a.example/nested.xml</loc></sitemap>"
                                       "<sitemap><loc>http://a.example/two.txt</loc></sitemap></sitemapindex>"},
        {"http://a.example/one.xml", "<urlset><url><loc>http://a.example/1</loc></url></urlset>"},
        {"http://a.example/broken.xml", "<urlset><url><loc>http://a.example/b</loc></url><url><loc>"},
        {"http://a.example/nested.xml", "<sitemapindex><sitemap><loc>http://a.example/deeper.xml</loc></sitemap>"
                                        "</sitemapindex>"},
        {"http://a.example/deeper.xml", "<urlset><url><loc>http://a.example/too-deep</loc></url></urlset>"},
        {"http://a.example/two.txt", "http://a.example/2\nhttp://a.example/3\nhttp://a.example/4\n"},
    };
    std::vector<std::string> found, problems;
    walkAll(site, {1, 100, 3}, "http://a.example/index.xml", found, problems);
    EXPECT_EQ(found, (std::vector<std::string>{"http://a.example/1", "http://a.example/b", "http://a.example/2"}));
    ASSERT_EQ(problems.size(), 5u);
    EXPECT_NE(problems[0].find("missing.xml: 404"), std::string::npos);
    EXPECT_NE(problems[1].find("broken.xml: sitemap XML broken"), std::string::npos);
    EXPECT_NE(problems[2].find("listed again"), std::string::npos);
    EXPECT_NE(problems[3].find("deeper.xml nested more than 1 deep"), std::string::npos);
    EXPECT_NE(problems[4].find("more than 3 addresses"), std::string::npos);
    problems.clear();
    walkAll(site, {1, 3, 100}, "http://a.example/index.xml", found, problems);
    EXPECT_NE(problems.at(0).find("more than 3 sitemaps: http://a.example/broken.xml and"), std::string::npos);
    // Sitemaps that cannot be had, each of which may take a whole timeout,
    // end the walk after the bound.
    problems.clear();
    walkAll(site, {1, 100, 100, 1}, "http://a.example/index.xml", found, problems);
    EXPECT_EQ(problems.back(), "1 sitemaps could not be had: no more are read");
    EXPECT_EQ(problems.size(), 2u);
}
