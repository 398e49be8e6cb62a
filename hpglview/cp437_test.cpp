/*
 * Runs AppendCp437AsXmlText over a table of CP437 strings, each into a fresh string, and compares
 * the UTF-8 bytes.
 */
#include "hpglview/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace hpglview {
namespace {

TEST(Cp437Test, XmlTextEscapesSpecialsAndDropsControls) {
  const struct {
    // Built with an explicit length where the text starts with a NUL byte, which would otherwise
    // end it.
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
