#include "platform/text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TextTest, Cp437RoundTripsTheSystemsCharacters) {
  EXPECT_EQ(Cp437("Zähle..."), "Z\x84hle...");
  EXPECT_EQ(Cp437("ÄÖÜäöüß"), "\x8E\x99\x9A\x84\x94\x81\xE1");
  EXPECT_EQ(Cp437("─│"), "\xC4\xB3");
  EXPECT_EQ(Cp437ToUtf8("\x8E\x99\x9A\x84\x94\x81\xE1\xC4\xB3"), "ÄÖÜäöüß─│");
  EXPECT_EQ(Cp437ToUtf8("plain ASCII\r\n"), "plain ASCII\r\n");
  EXPECT_EQ(Cp437("€"), "?");
}

TEST(TextTest, CutTextKeeps255Bytes) {
  EXPECT_EQ(CutText(std::string(300, 'x')).size(), 255u);
  EXPECT_EQ(CutText("short"), "short");
}

}  // namespace
}  // namespace platform
