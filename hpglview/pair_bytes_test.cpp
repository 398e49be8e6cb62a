#include "hpglview/pair_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace hpglview::pair_bytes {
namespace {

// The pair as a reader byte by byte takes it: 0 unless the bytes are "PA", 1 to 8 digits, ",",
// 1 to 8 digits and ";" within the window.
std::size_t ReadPairByBytes(std::string_view text, std::int32_t& x, std::int32_t& y) {
  std::size_t at = 2;
  const auto number = [&](std::int32_t& value) {
    const std::size_t start = at;
    value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      if (at - start < 8) value = value * 10 + (text[at] - '0');
    }
    return at > start && at - start <= 8;
  };
  if (!number(x) || at >= text.size() || text[at++] != ',') return 0;
  if (!number(y) || at >= text.size() || text[at] != ';' || at >= kWindow) return 0;
  return at + 1;
}

// The bytes with room to read behind them, as the plotter guarantees.
std::array<char, kReadable> Padded(std::string_view text, char filler) {
  std::array<char, kReadable> bytes;
  bytes.fill(filler);
  text.copy(bytes.data(), std::min(text.size(), bytes.size()));
  return bytes;
}

// Both ways of reading, each with the shapes it keeps, read what a reader byte by byte reads,
// and keep the same shapes.
struct Readers {
  PairShapes plain, vectors;

  void ExpectToRead(std::string_view text, char filler) {
    SCOPED_TRACE(std::string(text) + " then '" + filler + "'");
    const auto bytes = Padded(text, filler);
    std::int32_t want_x = 0, want_y = 0;
    const std::size_t want =
        ReadPairByBytes(std::string_view(bytes.data(), bytes.size()), want_x, want_y);
    std::int32_t x = -1, y = -1;
    ASSERT_EQ(ReadPairPlainly(bytes.data(), plain, x, y), want);
    if (want != 0) {
      EXPECT_EQ(std::pair(x, y), std::pair(want_x, want_y));
    }
#if defined(__SSE2__)
    EXPECT_EQ(DigitsInVectors(bytes.data()), DigitsPlainly(bytes.data()));
    x = y = -1;
    ASSERT_EQ(ReadPairInVectors(bytes.data(), vectors, x, y), want);
    if (want != 0) {
      EXPECT_EQ(std::pair(x, y), std::pair(want_x, want_y));
    }
    EXPECT_TRUE(vectors == plain);
#endif
  }
};

TEST(PairBytesTest, ReadsShortPairsWithinTheWindowAndNothingElse) {
  static constexpr struct {
    std::string_view text;
    std::size_t size;
    std::int32_t x, y;
  } kCases[] = {
      {"PA1,2;", 6, 1, 2},
      {"PA3,4;", 6, 3, 4},  // of the same shape, and then the one before again
      {"PA1,2;", 6, 1, 2},
      {"PA1427,436;\r\nPD;", 11, 1427, 436},
      {"PA0,0;", 6, 0, 0},
      {"PA00000001,09;", 14, 1, 9},
      {"PA99999999,1;", 13, 99999999, 1},
      {"PA1,9999999;", 12, 1, 9999999},
      {"PA123456,12345;", 15, 123456, 12345},  // the ";" is the window's last byte
      {"PA1234567,123456;", 0, 0, 0},          // the ";" lies beyond it
      {"PA12345678,12345678;", 0, 0, 0},
      {"PA123456789,1;", 0, 0, 0},  // nine digits
      {"PA1,123456789;", 0, 0, 0},
      {"PA-1,2;", 0, 0, 0},
      {"PA1,-2;", 0, 0, 0},
      {"PA+1,2;", 0, 0, 0},
      {"PA,2;", 0, 0, 0},
      {"PA1,;", 0, 0, 0},
      {"PA1;", 0, 0, 0},
      {"PA1,2,3,4;", 0, 0, 0},
      {"PA1 ,2;", 0, 0, 0},
      {"PA1,2 ;", 0, 0, 0},
      {"PA1.5,2;", 0, 0, 0},
      {"PA1,2\r\n", 0, 0, 0},
      {"PA;", 0, 0, 0},
      {"PA/,:;", 0, 0, 0},  // the bytes just below and above the digits
  };
  for (const char filler : {'x', '0', ';', '\0'}) {
    Readers readers;
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.text);
      const auto bytes = Padded(c.text, filler);
      PairShapes shapes;
      std::int32_t x = -1, y = -1;
      ASSERT_EQ(ReadPair(bytes.data(), shapes, x, y), c.size);
      if (c.size != 0) {
        EXPECT_EQ(std::pair(x, y), std::pair(c.x, c.y));
      }
      // Read again, with the shape it kept, and after every other case.
      x = y = -1;
      ASSERT_EQ(ReadPair(bytes.data(), shapes, x, y), c.size);
      if (c.size != 0) {
        EXPECT_EQ(std::pair(x, y), std::pair(c.x, c.y));
      }
      readers.ExpectToRead(c.text, filler);
    }
  }
}

TEST(PairBytesTest, VectorsAndPlainCodeAgreeOnEveryByteAndRandomPairs) {
  Readers readers;
  // Every byte value in every place of a pair, after the pair itself.
  const std::string pair = "PA1234,5678;\r\n";
  for (std::size_t at = 2; at < pair.size(); ++at) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string text = pair;
      text[at] = static_cast<char>(byte);
      readers.ExpectToRead(pair, 'P');
      readers.ExpectToRead(text, 'P');
      if (HasFailure()) return;
    }
  }
  // Random pairs, and random bytes after "PA"; and, as a plot's pairs mostly are, pairs with
  // other digits in the places of one of the last three, and one of them again.
  std::mt19937 random(11);
  static constexpr std::string_view kBytes = "0123456789012345678901234567890123456789,;-\r";
  std::array<std::string, 3> last;
  for (int n = 0; n < 40000; ++n) {
    std::string text = last[random() % last.size()];
    const auto kind = text.empty() ? 0 : random() % 4;
    if (kind == 0) {
      // Numbers of 1 to 9 digits, a sign now and then.
      const auto digits = [&random] {
        std::string number = random() % 10 == 0 ? "-" : "";
        for (auto count = 1 + random() % 9; count > 0; --count) {
          number += static_cast<char>('0' + random() % 10);
        }
        return number;
      };
      text = "PA" + digits() + "," + digits() + ";";
    } else if (kind == 1) {
      for (char& c : text) {
        if (c >= '0' && c <= '9' && random() % 3 == 0) c = static_cast<char>('0' + random() % 10);
      }
    } else if (kind == 2) {
      text = "PA";
    }  // else the same again
    while (text.size() < kReadable) text += kBytes[random() % kBytes.size()];
    std::rotate(last.begin(), last.begin() + 1, last.end());
    last.back() = text;
    readers.ExpectToRead(text, 'x');
    if (HasFailure()) return;
  }
}

TEST(PairBytesTest, SamePairLooksAtTheFirstBytesOnly) {
  // Each of the first `size` bytes differing in turn, and bytes after them differing.
  const std::string pair = "PA1234,5678;\r\nPD";
  for (std::size_t size = 1; size <= kWindow; ++size) {
    SCOPED_TRACE(size);
    for (std::size_t at = 0; at < kWindow; ++at) {
      std::string other = pair;
      other[at] = static_cast<char>(other[at] ^ 0x80);
      const bool same = at >= size;
      EXPECT_EQ(SamePairPlainly(other.data(), pair.data(), size), same) << at;
#if defined(__SSE2__)
      EXPECT_EQ(SamePairInVectors(other.data(), pair.data(), size), same) << at;
#endif
    }
    EXPECT_TRUE(SamePair(pair.data(), pair.data(), size));
  }
}

}  // namespace
}  // namespace hpglview::pair_bytes
