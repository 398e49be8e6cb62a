/*
 * Checks the conversion of label bytes to UTF-8 in three ways. A table of cases runs
 * AppendLabelUtf8 over the charsets, the automatic choice, bad UTF-8, control bytes and XML
 * escaping, comparing both text and character count. A second test holds the roman8 table against
 * the system's iconv, byte by byte, so it needs an iconv that knows HP-ROMAN8. The last one covers
 * the charset names.
 */
#include "hpglview/label_text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace hpglview {
namespace {

TEST(LabelTextTest, EachCharsetGivesItsCharactersAndAutoTakesUtf8OnlyWhenItIsUtf8) {
  const struct {
    const char* name;
    std::string_view bytes;
    Charset charset;
    bool xml;
    std::string_view utf8;
    std::size_t characters;
  } kCases[] = {
      {"our umlauts", "K\x81hlhaus \x84\x94\xe1", Charset::kAuto, false, "Kühlhaus äöß", 12},
      {"gnuplot's degree sign", "T [\xc2\xb0" "C]", Charset::kAuto, false, "T [°C]", 6},
      {"ASCII alone is ASCII", "plain 1-2", Charset::kAuto, false, "plain 1-2", 9},
      {"UTF-8 bytes read as cp437 when asked", "\xc2\xb0", Charset::kCp437, false, "┬░", 2},
      {"bad UTF-8 under auto is cp437", "\xc3\x28", Charset::kAuto, false, "├(", 2},
      {"bad UTF-8 when UTF-8 was asked", "a\xc3\x28\xff", Charset::kUtf8, false, "a\xef\xbf\xbd(\xef\xbf\xbd", 4},
      {"an overlong form is bad", "\xc0\xaf", Charset::kUtf8, false, "\xef\xbf\xbd\xef\xbf\xbd", 2},
      {"latin1, its C1 controls left out", "\xe9t\xe9\x85", Charset::kLatin1, false, "été", 3},
      {"roman8, its control codes left out", "\xb3\xd8\x85\xc5\xff", Charset::kRoman8, false,
       "°Äé\xef\xbf\xbd", 4},
      {"control bytes and DEL print nothing", "a\x01\x1f\x7f" "b", Charset::kAuto, false, "ab", 2},
      {"XML specials escaped", "<&>\x84", Charset::kAuto, true, "&lt;&amp;&gt;ä", 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts non-empty, so a conversion that overwrote the string instead of appending to it would
    // fail every case.
    std::string out = "=";
    EXPECT_EQ(AppendLabelUtf8(c.bytes, c.charset, out, c.xml), c.characters);
    EXPECT_EQ(out, "=" + std::string(c.utf8));
  }
}

TEST(LabelTextTest, Roman8MatchesIconv) {
  // iconv_open takes the target set first and the source second.
  iconv_t cd = iconv_open("UTF-8", "HP-ROMAN8");
  // iconv_open reports a failure as the handle (iconv_t)-1.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "iconv has no HP-ROMAN8";
  // Covers the range of the table; 0xFF lies outside it and is checked as U+FFFD in the roman8
  // case above.
  for (int byte = 0xA0; byte <= 0xFE; ++byte) {
    SCOPED_TRACE(byte);
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* in_ptr = in;
    char* out_ptr = out;
    // iconv lowers out_left by what it writes, so sizeof out - out_left is the length of the
    // result: 8 - 6 = 2 for a two-byte character.
    std::size_t in_left = 1, out_left = sizeof out;
    ASSERT_NE(iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left), static_cast<std::size_t>(-1));
    std::string ours;
    AppendLabelUtf8(std::string_view(in, 1), Charset::kRoman8, ours);
    EXPECT_EQ(ours, std::string_view(out, sizeof out - out_left));
  }
  iconv_close(cd);
}

TEST(LabelTextTest, CharsetNames) {
  EXPECT_EQ(ParseCharset("cp437"), Charset::kCp437);
  EXPECT_EQ(ParseCharset("utf-8"), Charset::kUtf8);
  EXPECT_EQ(ParseCharset("utf8"), Charset::kUtf8);
  EXPECT_EQ(ParseCharset("latin1"), Charset::kLatin1);
  EXPECT_EQ(ParseCharset("roman8"), Charset::kRoman8);
  EXPECT_EQ(ParseCharset("ascii"), std::nullopt);
}

}  // namespace
}  // namespace hpglview
