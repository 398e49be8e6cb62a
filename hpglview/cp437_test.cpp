#include "hpglview/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace hpglview {
namespace {

TEST(Cp437Test, UpperHalfMatchesIconv) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  // iconv_open reports a failure as the handle (iconv_t)-1.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no CP437";
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* in_ptr = in;
    char* out_ptr = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    ASSERT_NE(iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left), static_cast<std::size_t>(-1));
    EXPECT_EQ(Cp437ToUtf8(static_cast<unsigned char>(byte)),
              std::string_view(out, sizeof out - out_left));
  }
  iconv_close(cd);
}

TEST(Cp437Test, XmlTextEscapesSpecialsAndDropsControls) {
  const struct {
    std::string_view cp437;
    std::string_view xml;
  } kCases[] = {
      {"K\x81hlhaus M\x94hren \x84", "K\xc3\xbchlhaus M\xc3\xb6hren \xc3\xa4"},
      {"a<b & c>d", "a&lt;b &amp; c&gt;d"},
      {std::string_view("\x00\x01\x1f\x7f x\xe1", 7), " x\xc3\x9f"},
      {"\"quoted\" 'text'", "\"quoted\" 'text'"},
  };
  for (const auto& c : kCases) {
    std::string out;
    AppendCp437AsXmlText(c.cp437, out);
    EXPECT_EQ(out, c.xml);
  }
}

}  // namespace
}  // namespace hpglview
