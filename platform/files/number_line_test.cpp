#include "platform/files/number_line.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

namespace platform::number_line {
namespace {

// A window with the room a numbers line needs before and after it.
struct Window {
  explicit Window(const std::string& text) {
    std::copy(text.begin(), text.end(), bytes.begin() + kHeadroom);
  }
  const unsigned char* Start() const { return bytes.data() + kHeadroom; }
  std::array<unsigned char, kHeadroom + kWindow> bytes{};
};

bool operator==(const ByteClasses& a, const ByteClasses& b) {
  return a.blank == b.blank && a.dot == b.dot && a.minus == b.minus && a.digit == b.digit;
}

TEST(NumberLineTest, TheVectorClassesAreThoseByteByByte) {
  // Random windows of the bytes a numbers line is made of and their neighbours, every byte
  // value in every position, and lines read from either classification.
  std::mt19937 random(11);
  const std::string alphabet = " .-+\t\r\n/0123456789:\x1A\x80\xFF" "a";
  for (int round = 0; round < 20000; ++round) {
    std::string text(kWindow, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    if (round % 2 == 0) text.replace(random() % 8, 19, "12.5 -3.5 7.0 8.0\r\n");
    const auto index = static_cast<std::size_t>(round);
    if (index < 256 * kWindow) text[index % kWindow] = static_cast<char>(index / kWindow);
    const Window window(text);
    const ByteClasses plain = ClassifyPlainly(window.Start());
    EXPECT_TRUE(Classify(window.Start()) == plain) << round;
    std::array<std::int32_t, 4> vector_tenths{};
    std::array<std::int32_t, 4> plain_tenths{};
    EXPECT_EQ(FourTenthsLine(window.Start(), kWindow, Classify(window.Start()), vector_tenths.data()),
              FourTenthsLine(window.Start(), kWindow, plain, plain_tenths.data()));
    EXPECT_EQ(vector_tenths, plain_tenths);
  }
}

}  // namespace
}  // namespace platform::number_line
