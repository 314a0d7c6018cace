// How a page's encoding is decided and decoded, with the engine's answers
// (document.characterSet of the same bytes) written in.
#include "html/DocumentEncoding.h"
#include "html/EncodingLabels.h"
#include "html/TextCodec.h"

#include <gtest/gtest.h>

using namespace lt;
using Source = DocumentEncoding::Source;

namespace {

// Only the chosen name is compared; the header label defaults to none.
std::string encodingOf(const std::string& body, const std::string& header = {})
{
    return DocumentEncoding::of(body, header).name;
}

// 1100 bytes: enough to push a later body meta past where it is still looked for, while a 900-byte
// pad is not.
const std::string kPad(1100, 'y');

} // namespace

TEST(DocumentEncoding, MarkThenHeaderThenXmlThenMeta)
{
    // The mark beats both the header and the meta, and markLength reports the 3 bytes of the mark.
    const DocumentEncoding bom = DocumentEncoding::of("\xEF\xBB\xBF<meta charset=gbk>", "windows-1252");
    EXPECT_EQ(bom.name, "UTF-8");
    EXPECT_EQ(bom.markLength, 3u);
    EXPECT_EQ(encodingOf("\xFF\xFE<\0", "gbk"), "UTF-16LE");
    // A known header label beats the page's meta.
    EXPECT_EQ(encodingOf("<meta charset=utf-8>", "gbk"), "GBK");
    EXPECT_EQ(encodingOf("<meta charset=gbk>", "ISO-8859-1"), "windows-1252");
    // An unknown label in the header is ignored.
    EXPECT_EQ(encodingOf("<meta charset=gb2312>", "foo"), "GBK");
    // The length is given because the literal holds NULs; the pattern alone, without a mark, picks
    // UTF-16LE.
    EXPECT_EQ(encodingOf(std::string("<\0?\0x\0m\0l\0", 10)), "UTF-16LE");
    EXPECT_EQ(encodingOf("<?xml version='1.0' encoding='gbk'?><p>"), "GBK");
    // The XML declaration counts only at the very first byte; after a newline the page has no
    // declaration.
    EXPECT_EQ(encodingOf("\n<?xml version='1.0' encoding='gbk'?><p>"), "windows-1252");
    // A meta after the XML declaration still overrides it.
    EXPECT_EQ(encodingOf("<?xml version='1.0' encoding='gbk'?><meta charset=big5>"), "Big5");
}

TEST(DocumentEncoding, WhereTheMetaIsLookedFor)
{
    // A comment or title content in the head does not push the meta out of reach, but 1100 bytes
    // of body text do.
    EXPECT_EQ(encodingOf("<html><head><!-- " + kPad + " --><meta charset=gbk>"), "GBK");
    EXPECT_EQ(encodingOf("<title>" + kPad + "</title><meta charset=gbk>"), "GBK");
    EXPECT_EQ(encodingOf("<title>x</title>" + kPad + "<meta charset=gbk>"), "GBK");
    EXPECT_EQ(encodingOf("<body><p>" + kPad + "</p><meta charset=gbk>"), "windows-1252");
    EXPECT_EQ(encodingOf("<body><p>" + std::string(900, 'y') + "</p><meta charset=gbk>"), "GBK");
    EXPECT_EQ(encodingOf("<head></head><body><meta charset=gbk>"), "GBK");
    // Metas inside title, a comment or textarea content are skipped, so the one after them
    // decides.
    EXPECT_EQ(encodingOf("<title><meta charset=gbk></title><!--<meta charset=big5>--><textarea><meta charset=euc-kr>"
                         "</textarea><meta charset=shift_jis>"),
              "Shift_JIS");
    EXPECT_EQ(encodingOf("<head><noscript><meta charset=gbk></noscript>"), "GBK");
    EXPECT_EQ(encodingOf("<svg><meta charset=gbk></svg>"), "GBK");
    // An unknown label is skipped and the next meta's label is trimmed of blanks.
    EXPECT_EQ(encodingOf("<meta charset=foo><meta charset=' gbk '>"), "GBK");
}

TEST(DocumentEncoding, WhatAMetaSays)
{
    EXPECT_EQ(encodingOf("<meta http-equiv=Content-Type content='text/html;charset=\"gb2312\"'>"), "GBK");
    EXPECT_EQ(encodingOf("<meta http-equiv=content-type content=text/html><meta charset=gbk>"), "GBK");
    // A content attribute without http-equiv declares nothing, so the default applies.
    EXPECT_EQ(encodingOf("<meta content='text/html; charset=gb2312'>"), "windows-1252");
    // A UTF-16 label in a meta becomes UTF-8, and x-user-defined becomes windows-1252; from the
    // header, x-user-defined stays itself.
    EXPECT_EQ(encodingOf("<meta charset=utf-16>"), "UTF-8");
    EXPECT_EQ(encodingOf("<meta charset=x-user-defined>"), "windows-1252");
    EXPECT_EQ(encodingOf("", "x-user-defined"), "x-user-defined");
}

TEST(DocumentEncoding, UndeclaredPagesAreGuessedUnlessAscii)
{
    // Pure ASCII, character references included, takes the default without counting as a guess.
    const DocumentEncoding ascii = DocumentEncoding::of("<p>plain &#233;</p>", "");
    EXPECT_EQ(ascii.name, "windows-1252");
    EXPECT_FALSE(ascii.guessed);
    EXPECT_TRUE(DocumentEncoding::of("<p>\xD6\xD0\xCE\xC4</p>", "").guessed);
    EXPECT_TRUE(DocumentEncoding::of("<p>\xE4\xB8\xAD</p>", "").guessed);
    EXPECT_TRUE(DocumentEncoding::of("<p>\x1B$BCf\x1B(B</p>", "").guessed);
    // A declared encoding is never reported as guessed.
    EXPECT_FALSE(DocumentEncoding::of("<p>\xD6\xD0</p>", "gbk").guessed);
}

TEST(EncodingLabels, AsTheEngineKnowsThem)
{
    // Labels are trimmed and matched without regard to case.
    EXPECT_EQ(encodingForLabel(" Latin1 "), "windows-1252");
    EXPECT_EQ(encodingForLabel("us-ascii"), "windows-1252");
    EXPECT_EQ(encodingForLabel("gb2312"), "GBK");
    EXPECT_EQ(encodingForLabel("cp936"), "GBK");
    EXPECT_EQ(encodingForLabel("gb18030"), "GB18030");
    EXPECT_EQ(encodingForLabel("big5-hkscs"), "Big5-HKSCS");
    EXPECT_EQ(encodingForLabel("ks_c_5601-1987"), "EUC-KR");
    EXPECT_EQ(encodingForLabel("iso-2022-kr"), "replacement");
    // Labels the engine does not know give an empty result.
    EXPECT_FALSE(encodingForLabel("koi8-ru"));
    EXPECT_FALSE(encodingForLabel("iso-8859-16"));
    EXPECT_FALSE(encodingForLabel("utf-32"));
}

TEST(TextCodec, DecodesAsTheEngineDoes)
{
    // windows-1252 reads the bytes it leaves undefined as C1 controls.
    EXPECT_EQ(TextCodec::named("windows-1252")->decode("\x80\x81\x8D\xE9"), "\xE2\x82\xAC\xC2\x81\xC2\x8D\xC3\xA9");
    // An incomplete sequence and an invalid byte each become one replacement character.
    EXPECT_EQ(TextCodec::named("UTF-8")->decode("a\xE4\xB8z\xFF"), "a\xEF\xBF\xBDz\xEF\xBF\xBD");
    // The GBK decoder is gb18030's.
    EXPECT_EQ(TextCodec::named("GBK")->decode("\xD6\xD0\x81\x30\x81\x30"), "\xE4\xB8\xAD\xC2\x80");
    EXPECT_EQ(TextCodec::named("Big5")->decode("\xA4\xA4\x88\x6D"), "\xE4\xB8\xAD\xC3\xA9");
    // A lead byte with nothing after it becomes one replacement character.
    EXPECT_EQ(TextCodec::named("GBK")->decode("\xD6"), "\xEF\xBF\xBD");
    EXPECT_EQ(TextCodec::named("UTF-16LE")->decode(std::string("\x2D\x4E\x00\xD8", 4)), "\xE4\xB8\xAD\xEF\xBF\xBD");
    EXPECT_EQ(TextCodec::named("x-user-defined")->decode("a\x80"), "a\xEF\x9E\x80");
    // The replacement encoding turns any non-empty input into one replacement character.
    EXPECT_EQ(TextCodec::named("replacement")->decode("<a href=x>"), "\xEF\xBF\xBD");
}
