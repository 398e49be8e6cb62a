/*
 * Checks the real and integer parsers against tables of accepted and rejected tokens, and holds
 * the short decimal path to the same results as the full grammar. Each row's token goes into the
 * failure trace, so a broken row can be told from the others. Values are compared only where
 * success is expected; what a rejected token leaves in the output is not tested.
 */
#include "platform/files/number_token.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace platform {
namespace {

TEST(NumberTokenTest, RealTokens) {
  const struct {
    const char* token;
    bool ok;
    double value;
  } kCases[] = {
      {"21.5", true, 21.5},   {"-3", true, -3.0},     {"+4.25", true, 4.25},
      {"0", true, 0.0},       {".5", true, 0.5},      {"5.", true, 5.0},
      {"1E2", true, 100.0},   {"1e-2", true, 0.01},   {"-2.5e+1", true, -25.0},
      {"1e-999", true, 0.0},  {"21,5", false, 0},     {"1.2.3", false, 0},
      {"abc", false, 0},      {"1e", false, 0},       {"e5", false, 0},
      {".", false, 0},        {"-", false, 0},        {"1e999", false, 0},
      {"-1e999", false, 0},   {"inf", false, 0},      {"nan", false, 0},
      {"0x10", false, 0},     {"$10", false, 0},      {"1e+", false, 0},
      {"++1", false, 0},      {"12a", false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.token);
    double value = -777;
    EXPECT_EQ(ParseRealToken(c.token, value), c.ok);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value);
    }
  }
}

TEST(NumberTokenTest, TheShortDecimalPathGivesTheFullGrammarsValueBitForBit) {
  for (const char* token : {"21.5", "-0.1", "22.2", "-1594.6375", "0.3", "+7", "123456789012345",
                            "9.99999999999999", ".000000000000001", "-0", "5."}) {
    SCOPED_TRACE(token);
    // The two start values differ, so an output that was never written cannot pass as equal.
    double fast = -777;
    double full = -555;
    ASSERT_TRUE(ParseShortDecimal(token, fast));
    ASSERT_TRUE(ParseRealTokenInFull(token, full));
    // Comparing bits also tells -0 from 0, which a plain comparison of doubles treats as equal.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(full))
        << fast << " " << full;
  }
  // Exponents and more than 15 digits are left to the full grammar.
  double value = 0;
  // The second token has 16 digits and the third 17, as the zero before the point counts too.
  for (const char* token : {"1e2", "1234567890123456", "0.1234567890123456", "1,5", ""}) {
    EXPECT_FALSE(ParseShortDecimal(token, value)) << token;
  }
}

// 32768 is accepted because the parser leaves narrower ranges to its caller; the two longest
// tokens check saturation in both bases.
TEST(NumberTokenTest, IntegerTokens) {
  const struct {
    const char* token;
    bool ok;
    std::int64_t value;
  } kCases[] = {
      {"42", true, 42},          {"-32768", true, -32768},  {"+7", true, 7},
      {"$FF", true, 255},        {"$ff", true, 255},        {"-$10", true, -16},
      {"32768", true, 32768},    {"1.0", false, 0},         {"$", false, 0},
      {"$G1", false, 0},         {"12x", false, 0},         {"", false, 0},
      {"99999999999999999999999", true, INT64_MAX},
      {"$FFFFFFFFFFFFFFFFFFFF", true, INT64_MAX},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.token);
    std::int64_t value = -777;
    EXPECT_EQ(ParseIntegerToken(c.token, value), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

}  // namespace
}  // namespace platform
