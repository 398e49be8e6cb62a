/*
 * Checks the CP437 translation both ways, the length limit and the escaping of terminal output.
 * Fixed examples cover chosen characters and edge cases, while the table is compared byte by byte
 * with iconv as an independent reference. The expected strings rely on this source being compiled
 * as UTF-8.
 */
#include "platform/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace platform {
namespace {

TEST(TextTest, Cp437RoundTripsTheSystemsCharacters) {
  EXPECT_EQ(Cp437("Zähle..."), "Z\x84hle...");
  EXPECT_EQ(Cp437("ÄÖÜäöüß"), "\x8E\x99\x9A\x84\x94\x81\xE1");
  EXPECT_EQ(Cp437("─│"), "\xC4\xB3");
  EXPECT_EQ(Cp437ToUtf8("\x8E\x99\x9A\x84\x94\x81\xE1\xC4\xB3"), "ÄÖÜäöüß─│");
  EXPECT_EQ(Cp437ToUtf8("plain ASCII\r\n"), "plain ASCII\r\n");
  // Three UTF-8 bytes give a single '?', not one for each byte.
  EXPECT_EQ(Cp437("€"), "?");
}

TEST(TextTest, TheCp437TableMatchesTheSystemsConversion) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  // iconv_open reports a failure as the handle (iconv_t)-1.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "iconv has no CP437";
  for (int byte = 0x00; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    // iconv advances these pointers and lowers the counts, so they are set anew for each byte.
    char* in_ptr = in;
    char* out_ptr = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    ASSERT_NE(iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left), static_cast<std::size_t>(-1));
    // The length comes from the space used, since byte 0 converts to a NUL that a C string would
    // lose.
    EXPECT_EQ(Cp437CharToUtf8(static_cast<unsigned char>(byte)),
              std::string_view(out, sizeof out - out_left));
  }
  iconv_close(cd);
}

TEST(TextTest, CutTextKeeps255Bytes) {
  EXPECT_EQ(CutText(std::string(300, 'x')).size(), 255u);
  EXPECT_EQ(CutText("short"), "short");
}

TEST(TextTest, EscapeControlsShowsControlBytesAndBrokenUtf8AsHexAndKeepsTheRest) {
  // Some literals are split, as in "\x9b" "2J", because a hex escape takes every hex digit after
  // it and would swallow the 2.
  const struct { std::string_view in, out; } kCases[] = {
      {"plain text, größe.sim", "plain text, größe.sim"},
      {"\x1b]52;c;aGk=\x07", "\\x1b]52;c;aGk=\\x07"},  // a clipboard write
      {"a\x1b[2Jb\r\n\t\x7f", "a\\x1b[2Jb\\x0d\\x0a\\x09\\x7f"},
      {"\xc2\x9b" "2J", "\\xc2\\x9b" "2J"},  // the C1 control CSI in UTF-8
      {"\xff\xc3", "\\xff\\xc3"},        // no character, a cut one
      {"\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},  // overlong, surrogate
      {"\xc2\xa0\xe2\x94\x80\xf0\x9f\x98\x80", "\xc2\xa0\xe2\x94\x80\xf0\x9f\x98\x80"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(EscapeControls(c.in), c.out);
  }
}

}  // namespace
}  // namespace platform
