// The number tokens of the text-file reader, as pure functions of the token's characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

/// A reading: optional sign, digits with at most one decimal point (at least one digit), and
/// an optional exponent ("E" or "e", optional sign, digits). False when the token has another
/// form, or when its value lies beyond the range of a double (1e999); values too small for a
/// double become 0.
bool ParseRealToken(std::string_view token, double& value);

/// The common case of ParseRealToken: an optional sign and at most 15 digits with at most one
/// decimal point, no exponent. False for any other token (which may still be a reading).
/// Inline: the reader calls it for every reading.
inline bool ParseShortDecimal(std::string_view token, double& value) {
  // With at most 15 digits the digits fit a double exactly, and so does the power of ten, so
  // one division gives the correctly rounded value.
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* p = token.data();
  const char* const end = p + token.size();
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  std::uint64_t mantissa = 0;
  const char* const digits_start = p;
  while (p != end && static_cast<unsigned>(*p - '0') < 10)
    mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
  std::size_t digits = static_cast<std::size_t>(p - digits_start);
  std::size_t fraction_digits = 0;
  if (p != end && *p == '.') {
    const char* const fraction_start = ++p;
    while (p != end && static_cast<unsigned>(*p - '0') < 10)
      mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    fraction_digits = static_cast<std::size_t>(p - fraction_start);
    digits += fraction_digits;
  }
  if (p != end || digits == 0 || digits > 15) return false;
  const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[fraction_digits];
  value = negative ? -magnitude : magnitude;
  return true;
}

/// ParseRealToken by the full grammar, for every form.
bool ParseRealTokenInFull(std::string_view token, double& value);

/// An integer: optional sign, then decimal digits or "$" and hexadecimal digits. False for any
/// other form. The value saturates at the limits of 64 bits, so any too-large number is still
/// seen as out of range by the caller.
bool ParseIntegerToken(std::string_view token, std::int64_t& value);

}  // namespace platform
