// The common numbers line of a log, read in one go: short decimals ([sign]digits[.digit])
// with blanks or tabs in front. Anything else is left to the token-by-token reader, which
// gives the same values.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

/// Bytes a numbers line is looked at in one go, and must be readable from its start.
inline constexpr std::size_t kWindow = 32;
/// Bytes before a numbers line that must be readable (its readings are loaded in words of 8
/// that end at their last digit).
inline constexpr std::size_t kHeadroom = 8;

/// The bytes of a window in the classes the common numbers line is made of, one bit per byte
/// (bit i for bytes[i]). Any other byte is in none of them.
struct ByteClasses {
  std::uint32_t blank = 0;
  std::uint32_t dot = 0;
  std::uint32_t minus = 0;
  std::uint32_t digit = 0;
};

/// The classes byte by byte, on every machine.
inline ByteClasses ClassifyPlainly(const unsigned char* bytes) {
  ByteClasses classes;
  for (std::size_t i = 0; i < kWindow; ++i) {
    const unsigned char c = bytes[i];
    const std::uint32_t bit = std::uint32_t{1} << i;
    if (c == ' ') classes.blank |= bit;
    if (c == '.') classes.dot |= bit;
    if (c == '-') classes.minus |= bit;
    if (c >= '0' && c <= '9') classes.digit |= bit;
  }
  return classes;
}

#if defined(__SSE2__)
/// The classes 16 bytes at a time, with the same result as ClassifyPlainly.
inline ByteClasses ClassifyInVectors(const unsigned char* bytes) {
  ByteClasses classes;
  for (std::size_t half = 0; half < kWindow; half += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + half));
    const __m128i digit_value = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(digit_value, _mm_set1_epi8(9)), digit_value);
    const auto bits = [half](__m128i mask) {
      return static_cast<std::uint32_t>(_mm_movemask_epi8(mask)) << half;
    };
    classes.blank |= bits(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')));
    classes.dot |= bits(_mm_cmpeq_epi8(x, _mm_set1_epi8('.')));
    classes.minus |= bits(_mm_cmpeq_epi8(x, _mm_set1_epi8('-')));
    classes.digit |= bits(digit);
  }
  return classes;
}
#endif

inline ByteClasses Classify(const unsigned char* bytes) {
#if defined(__SSE2__)
  return ClassifyInVectors(bytes);
#else
  return ClassifyPlainly(bytes);
#endif
}

/// The common numbers line of a log, read whole: four readings of the form [-]digits.digit
/// with 1 to 6 digits before the point, blanks in front of and after them, then CR LF, all
/// within the first kWindow bytes and before byte `limit`. The offset of the byte after the
/// LF, with the readings' exact values in tenths in `tenths` unless it is null (the sign of a
/// zero is not kept); 0 for any other line, which is left to ShortDecimals and the token
/// readers. `classes` are those of the window at `bytes`, and kHeadroom bytes before it must
/// be readable.
inline std::size_t FourTenthsLine(const unsigned char* bytes, std::size_t limit,
                                  const ByteClasses& classes, std::int32_t* tenths) {
  // The readings are loaded as little-endian words; elsewhere the other readers read them.
  if constexpr (std::endian::native != std::endian::little) return 0;
  // The line runs up to the first byte in no class, which must be the CR of a CR LF.
  const std::uint32_t other = ~(classes.blank | classes.dot | classes.minus | classes.digit);
  if (other == 0) return 0;
  const auto length = static_cast<std::size_t>(std::countr_zero(other));
  if (length + 1 >= limit || bytes[length] != '\r' || bytes[length + 1] != '\n') return 0;
  const std::uint32_t in_line = (std::uint32_t{1} << length) - 1;  // length is at most 31
  const std::uint32_t token = ~classes.blank & in_line;
  const std::uint32_t ends = token & ~(token >> 1);  // the last byte of each token
  const std::uint32_t dot = classes.dot & in_line;
  const std::uint32_t minus = classes.minus & in_line;
  const std::uint32_t digit = classes.digit & in_line;
  // Each token: one point, just before its last byte, with a digit on either side of it; a
  // minus only at its start (a minus before anything but a digit fails one of these); no run
  // of 7 digits, so at most 6 before the point.
  const std::uint32_t two = digit & (digit >> 1);
  const std::uint32_t four = two & (two >> 2);
  const std::uint32_t malformed = ((dot << 1) ^ ends) | (((dot << 1) | (dot >> 1)) & ~digit) |
                                  (dot & 1) | (minus & (token << 1)) | (four & (four >> 3));
  // Exactly four tokens.
  const std::uint32_t one_fewer = ends & (ends - 1);
  const std::uint32_t two_fewer = one_fewer & (one_fewer - 1);
  const std::uint32_t fourth = two_fewer & (two_fewer - 1);
  if (malformed != 0 || fourth == 0 || (fourth & (fourth - 1)) != 0) return 0;
  if (tenths != nullptr) {
    // For a reading whose last digit stands n bytes after its first: the top n + 1 bytes of a
    // word kept, and what takes them from characters to digits and the point to 0.
    static constexpr auto kKept = [] {
      std::array<std::uint64_t, 8> kept{};
      for (std::size_t n = 2; n < kept.size(); ++n) kept[n] = ~std::uint64_t{0} << (8 * (7 - n));
      return kept;
    }();
    static constexpr auto kZeros = [] {
      std::array<std::uint64_t, 8> zeros{};
      for (std::size_t n = 2; n < zeros.size(); ++n) zeros[n] = 0x302E'3030'3030'3030 & kKept[n];
      return zeros;
    }();
    // Each reading from the 8 bytes that end at its last digit. The bytes in front of its
    // first digit are cleared and its point becomes a 0, then the digits are combined in
    // pairs, and the pairs with the weights that leave the point out.
    std::uint32_t firsts = digit & ~(digit << 1) & ~ends;  // the first digit of each token
    std::uint32_t lasts = ends;
    for (std::size_t i = 0; i < 4; ++i) {
      const auto first = static_cast<unsigned>(std::countr_zero(firsts));
      const auto last = static_cast<unsigned>(std::countr_zero(lasts));
      firsts &= firsts - 1;
      lasts &= lasts - 1;
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + last - 7, sizeof word);  // the last digit in the top byte
      const unsigned span = last - first;  // 2 to 7
      word = (word & kKept[span]) - kZeros[span];
      word = word * 10 + (word >> 8);
      word = ((word & 0x0000'00FF'0000'00FF) * (10 + (100'000ULL << 32)) +
              ((word >> 16) & 0x0000'00FF'0000'00FF) * (1 + (1'000ULL << 32))) >> 32;
      const auto magnitude = static_cast<std::int32_t>(word);
      tenths[i] = ((minus << 1) >> first & 1) != 0 ? -magnitude : magnitude;
    }
  }
  return length + 2;
}

}  // namespace platform::number_line
