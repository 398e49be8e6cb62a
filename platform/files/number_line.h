// The common numbers line of a log, read in one go: short decimals ([sign]digits[.digit])
// with blanks or tabs in front. Anything else is left to the token-by-token reader, which
// gives the same values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::number_line {

/// The first `count` tokens of `bytes` when each has only blanks or tabs in front and the
/// form [sign]digits[.digit] with 1 to 8 digits before the point, and the last one ends
/// before byte `limit`: the offset of the byte after the last token, with their exact values
/// in tenths in `tenths` unless it is null (the sign of a zero is not kept). 0 when the bytes
/// do not have this form. bytes[limit] must end a token (a byte at or below the blank), and
/// the byte after it must be readable.
inline std::size_t ShortDecimals(const unsigned char* bytes, std::size_t limit, std::size_t count,
                                 std::int32_t* tenths) {
  const unsigned char* p = bytes;
  for (std::size_t i = 0; i < count; ++i) {
    while (*p == ' ' || *p == '\t') ++p;
    const bool negative = *p == '-';
    if (negative || *p == '+') ++p;
    const unsigned char* const digits = p;
    std::uint32_t magnitude = 0;
    for (unsigned digit = 0; (digit = *p - unsigned{'0'}) < 10; ++p) {
      magnitude = magnitude * 10 + digit;
    }
    if (p == digits || p - digits > 8) return 0;
    magnitude *= 10;
    if (*p == '.') {
      const unsigned fraction = p[1] - unsigned{'0'};
      if (fraction >= 10) return 0;
      magnitude += fraction;
      p += 2;
    }
    if (*p > ' ') return 0;
    if (tenths != nullptr) {
      const auto signed_magnitude = static_cast<std::int32_t>(magnitude);
      tenths[i] = negative ? -signed_magnitude : signed_magnitude;
    }
  }
  const auto end = static_cast<std::size_t>(p - bytes);
  return end < limit ? end : 0;  // a token that ends at `limit` may go on beyond it
}

}  // namespace platform::number_line
