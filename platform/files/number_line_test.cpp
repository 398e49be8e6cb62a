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
    std::copy_n(text.begin(), std::min(text.size(), kWindow), bytes.begin() + kHeadroom);
  }
  const unsigned char* Start() const { return bytes.data() + kHeadroom; }
  std::array<unsigned char, kHeadroom + kWindow> bytes{};
};

const std::string kAlphabet = " .-+\t\r\n/0123456789:\x1A\x80\xFF" "a";

// Numbers lines, mostly good, whose shape changes now and then: random digits in it, then
// random bytes up to the window's end.
class RandomLines {
 public:
  std::string Next() {
    if (random_() % 5 == 0) NewShape();
    std::string line;
    for (const Reading& reading : shape_) {
      line.append(reading.blanks, ' ');
      if (reading.minus) line += '-';
      for (std::size_t d = 0; d < reading.digits; ++d) line += Digit();
      line += '.';
      line += Digit();
    }
    line += "\r\n";
    while (line.size() < kWindow) line += kAlphabet[random_() % kAlphabet.size()];
    // Now and then a byte changed, so that the shape or the line's form breaks.
    if (random_() % 4 == 0) line[random_() % 24] = kAlphabet[random_() % kAlphabet.size()];
    return line.substr(0, kWindow);
  }
  std::mt19937& Random() { return random_; }

 private:
  struct Reading {
    std::size_t blanks = 1;
    bool minus = false;
    std::size_t digits = 1;
  };
  void NewShape() {
    for (Reading& reading : shape_) {
      reading.blanks = random_() % 3 == 0 ? 2 : 1;
      reading.minus = random_() % 3 == 0;
      reading.digits = random_() % 8 == 0 ? 6 + random_() % 2 : 1 + random_() % 3;
    }
  }
  char Digit() { return static_cast<char>('0' + random_() % 10); }

  std::mt19937 random_{12};
  std::array<Reading, 4> shape_{};
};

TEST(NumberLineTest, TheVectorClassesAreThoseByteByByte) {
  // Random windows of the bytes a numbers line is made of and their neighbours, and every
  // byte value in every position.
  std::mt19937 random(11);
  for (std::size_t round = 0; round < 20000; ++round) {
    std::string text(kWindow, ' ');
    for (char& c : text) c = kAlphabet[random() % kAlphabet.size()];
    if (round < 256 * kWindow) text[round % kWindow] = static_cast<char>(round / kWindow);
    const Window window(text);
    const ByteClasses plain = ClassifyPlainly(window.Start());
    const ByteClasses classes = Classify(window.Start());
    EXPECT_EQ(classes.blank, plain.blank) << round;
    EXPECT_EQ(classes.dot, plain.dot) << round;
    EXPECT_EQ(classes.minus, plain.minus) << round;
    EXPECT_EQ(classes.digit, plain.digit) << round;
  }
}

TEST(NumberLineTest, ALineReadByTheShapeBeforeIsReadAsWithoutIt) {
  // Each line read after the one before it (whose shape it may or may not have) and afresh:
  // the same answer and readings, and the shape comparison is the same in vectors and byte
  // by byte.
  RandomLines lines;
  std::mt19937& random = lines.Random();
  LineShape shape;
  int by_shape = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string text = lines.Next();
    const Window window(text);
    const std::size_t limit = random() % 4 == 0 ? random() % (kWindow + 1) : kWindow;
    if (shape.length != 0) {
      const bool has_shape = HasShapePlainly(window.Start(), limit, shape);
      EXPECT_EQ(HasShape(window.Start(), limit, shape), has_shape) << text;
      by_shape += has_shape ? 1 : 0;
    }
    LineShape fresh;
    std::array<std::int32_t, 4> expected{};
    std::array<std::int32_t, 4> tenths{};
    const std::size_t end = FourTenthsLine(window.Start(), limit, fresh, expected.data());
    EXPECT_EQ(FourTenthsLine(window.Start(), limit, shape, tenths.data()), end) << text;
    if (end != 0) {
      EXPECT_EQ(tenths, expected) << text;
      std::array<std::int32_t, 4> plain_tenths{};  // the readings taken one by one
      ReadTenthsPlainly(window.Start(), fresh, plain_tenths.data());
      EXPECT_EQ(plain_tenths, expected) << text;
      LineShape plain = fresh;  // its bounds worked out byte by byte
      BoundsPlainly(window.Start(), plain);
      EXPECT_EQ(plain.low, fresh.low) << text;
      EXPECT_EQ(plain.high, fresh.high) << text;
    }
  }
  EXPECT_GT(by_shape, 1000);  // the comparison is made, and holds, often enough to matter
}

TEST(NumberLineTest, ReadingsAreExactTenths) {
  const struct {
    std::string line;
    std::size_t end;  // 0: not read
    std::array<std::int32_t, 4> tenths;
  } kCases[] = {
      {"22.2 18.0 -0.9 32.7\r\n", 21, {222, 180, -9, 327}},
      {" -0.0 123456.7  1.5 -99.9 \r\n", 28, {0, 1234567, 15, -999}},
      {"0.1 -654321.9 00.5 7.0\r\n", 24, {1, -6543219, 5, 70}},
      {"0.1 1234567.9 0.5 7.0\r\n", 0, {}},
      {"0.1 1.9 0.5 7.0 8.0\r\n", 0, {}},
      {"0.1 1.9 0.5\r\n", 0, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    const Window window(c.line);
    LineShape shape;
    std::array<std::int32_t, 4> tenths{};
    EXPECT_EQ(FourTenthsLine(window.Start(), kWindow, shape, tenths.data()), c.end);
    if (c.end != 0) {
      EXPECT_EQ(tenths, c.tenths);
    }
  }
}

}  // namespace
}  // namespace platform::number_line
