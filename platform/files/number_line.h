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

/// The shape of a numbers line read before: where its blanks, points, minus signs and digits
/// stand, and how its readings are taken from it. A line of the same shape needs no more than
/// a comparison with it to be known good.
struct LineShape {
  std::size_t length = 0;  // the bytes before the CR; 0 for no shape yet
  std::uint32_t blank = 0;
  std::uint32_t dot = 0;
  std::uint32_t minus = 0;
  // Each byte's least and greatest value, up to the CR, and then anything.
  alignas(16) std::array<unsigned char, kWindow> low{};
  alignas(16) std::array<unsigned char, kWindow> high{};
  // For each reading: where its word of 8 bytes begins (it ends at the last digit), the bytes
  // of it kept, what takes them from characters to digits and the point to 0, and ~0 when the
  // reading has a minus.
  std::array<std::ptrdiff_t, 4> word_at{};
  alignas(16) std::array<std::uint64_t, 4> kept{};
  alignas(16) std::array<std::uint64_t, 4> zeros{};
  alignas(16) std::array<std::uint32_t, 4> negate{};
};

/// Whether the line at `bytes` has `shape` (which has a length) and its LF before `limit`,
/// byte by byte.
inline bool HasShapePlainly(const unsigned char* bytes, std::size_t limit, const LineShape& shape) {
  for (std::size_t i = 0; i < kWindow; ++i) {
    if (bytes[i] < shape.low[i] || bytes[i] > shape.high[i]) return false;
  }
  return shape.length + 1 < limit && bytes[shape.length + 1] == '\n';
}

#if defined(__SSE2__)
/// The same 16 bytes at a time.
inline bool HasShapeInVectors(const unsigned char* bytes, std::size_t limit,
                              const LineShape& shape) {
  __m128i inside = _mm_set1_epi8(-1);
  for (std::size_t half = 0; half < kWindow; half += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + half));
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(shape.low.data() + half));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(shape.high.data() + half));
    inside = _mm_and_si128(inside, _mm_cmpeq_epi8(_mm_max_epu8(x, low), _mm_min_epu8(x, high)));
  }
  return _mm_movemask_epi8(inside) == 0xFFFF && shape.length + 1 < limit &&
         bytes[shape.length + 1] == '\n';
}
#endif

inline bool HasShape(const unsigned char* bytes, std::size_t limit, const LineShape& shape) {
#if defined(__SSE2__)
  return HasShapeInVectors(bytes, limit, shape);
#else
  return HasShapePlainly(bytes, limit, shape);
#endif
}

/// The readings of a line of `shape`, in tenths: each from the 8 bytes that end at its last
/// digit, with the bytes in front of its first digit cleared and its point made a 0, the
/// digits combined in pairs, and the pairs with the weights that leave the point out. One
/// reading at a time, on every machine.
inline void ReadTenthsPlainly(const unsigned char* bytes, const LineShape& shape,
                              std::int32_t* tenths) {
  for (std::size_t i = 0; i < 4; ++i) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + shape.word_at[i], sizeof word);  // the last digit on top
    word = (word & shape.kept[i]) - shape.zeros[i];
    word = word * 10 + (word >> 8);
    word = ((word & 0x0000'00FF'0000'00FF) * (10 + (100'000ULL << 32)) +
            ((word >> 16) & 0x0000'00FF'0000'00FF) * (1 + (1'000ULL << 32))) >> 32;
    const auto magnitude = static_cast<std::uint32_t>(word);
    tenths[i] = static_cast<std::int32_t>((magnitude ^ shape.negate[i]) - shape.negate[i]);
  }
}

#if defined(__SSE2__)
/// The same, two readings to a vector: the pairs of digits in 16-bit lanes, two pairs to a
/// 32-bit lane, and the two halves of each reading at last.
inline void ReadTenthsInVectors(const unsigned char* bytes, const LineShape& shape,
                                std::int32_t* tenths) {
  const auto halves = [&bytes, &shape](std::size_t i) {
    const __m128i words = _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + shape.word_at[i])),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + shape.word_at[i + 1])));
    const __m128i kept = _mm_load_si128(reinterpret_cast<const __m128i*>(shape.kept.data() + i));
    const __m128i zeros = _mm_load_si128(reinterpret_cast<const __m128i*>(shape.zeros.data() + i));
    const __m128i digits = _mm_sub_epi8(_mm_and_si128(words, kept), zeros);
    // Each 16-bit lane holds two digits, the first in its low byte.
    const __m128i pairs =
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(digits, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
                      _mm_srli_epi16(digits, 8));
    // The first two pairs of a reading (before the point: 1000s of tenths), and the last two.
    return _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 10, 1, 100, 1, 10, 1));
  };
  const __m128i magnitudes =
      _mm_madd_epi16(_mm_packs_epi32(halves(0), halves(2)), _mm_set1_epi32(1000 | (1 << 16)));
  const __m128i negate = _mm_load_si128(reinterpret_cast<const __m128i*>(shape.negate.data()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(tenths),
                   _mm_sub_epi32(_mm_xor_si128(magnitudes, negate), negate));
}
#endif

inline void ReadTenths(const unsigned char* bytes, const LineShape& shape, std::int32_t* tenths) {
#if defined(__SSE2__)
  ReadTenthsInVectors(bytes, shape, tenths);
#else
  ReadTenthsPlainly(bytes, shape, tenths);
#endif
}

/// Each byte's least and greatest value in a line of `shape`, whose length is set: the digits
/// of the line at `bytes` may be any digit, its other bytes and the CR are as they are, and
/// anything may follow; byte by byte.
inline void BoundsPlainly(const unsigned char* bytes, LineShape& shape) {
  for (std::size_t i = 0; i < kWindow; ++i) {
    const bool digit = bytes[i] >= '0' && bytes[i] <= '9';
    shape.low[i] = i > shape.length ? 0 : digit ? '0' : bytes[i];
    shape.high[i] = i > shape.length ? 0xFF : digit ? '9' : bytes[i];
  }
}

#if defined(__SSE2__)
/// The same 16 bytes at a time.
inline void BoundsInVectors(const unsigned char* bytes, LineShape& shape) {
  const __m128i ends = _mm_set1_epi8(static_cast<char>(shape.length + 1));
  for (std::size_t half = 0; half < kWindow; half += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + half));
    const __m128i digit_value = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(digit_value, _mm_set1_epi8(9)), digit_value);
    const auto at = static_cast<char>(half);
    const __m128i index = _mm_setr_epi8(at, static_cast<char>(at + 1), static_cast<char>(at + 2),
                                        static_cast<char>(at + 3), static_cast<char>(at + 4),
                                        static_cast<char>(at + 5), static_cast<char>(at + 6),
                                        static_cast<char>(at + 7), static_cast<char>(at + 8),
                                        static_cast<char>(at + 9), static_cast<char>(at + 10),
                                        static_cast<char>(at + 11), static_cast<char>(at + 12),
                                        static_cast<char>(at + 13), static_cast<char>(at + 14),
                                        static_cast<char>(at + 15));
    const __m128i in_line = _mm_cmplt_epi8(index, ends);  // up to the CR
    const __m128i other = _mm_andnot_si128(digit, x);
    const __m128i low = _mm_and_si128(
        in_line, _mm_or_si128(_mm_and_si128(digit, _mm_set1_epi8('0')), other));
    const __m128i high = _mm_or_si128(
        _mm_andnot_si128(in_line, _mm_set1_epi8(-1)),
        _mm_or_si128(_mm_and_si128(digit, _mm_set1_epi8('9')), other));
    _mm_store_si128(reinterpret_cast<__m128i*>(shape.low.data() + half), low);
    _mm_store_si128(reinterpret_cast<__m128i*>(shape.high.data() + half), high);
  }
}
#endif

inline void Bounds(const unsigned char* bytes, LineShape& shape) {
#if defined(__SSE2__)
  BoundsInVectors(bytes, shape);
#else
  BoundsPlainly(bytes, shape);
#endif
}

/// The shape of the line at `bytes` when it is the common numbers line of a log: four
/// readings of the form [-]digits.digit with 1 to 6 digits before the point, blanks in front
/// of and after them, then CR LF, all within the first kWindow bytes and before byte `limit`.
/// False for any other line. `classes` are those of the window at `bytes`.
[[gnu::noinline]] inline bool LearnShape(const unsigned char* bytes, std::size_t limit, const ByteClasses& classes,
                       LineShape& shape) {
  // The line runs up to the first byte in no class, which must be the CR of a CR LF.
  const std::uint32_t other = ~(classes.blank | classes.dot | classes.minus | classes.digit);
  if (other == 0) return false;
  const auto length = static_cast<std::size_t>(std::countr_zero(other));
  if (length + 1 >= limit || bytes[length] != '\r' || bytes[length + 1] != '\n') return false;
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
  if (malformed != 0 || fourth == 0 || (fourth & (fourth - 1)) != 0) return false;

  shape.length = length;
  shape.blank = classes.blank & in_line;
  shape.dot = dot;
  shape.minus = minus;
  Bounds(bytes, shape);
  std::uint32_t firsts = digit & ~(digit << 1) & ~ends;  // the first digit of each token
  std::uint32_t lasts = ends;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto first = static_cast<unsigned>(std::countr_zero(firsts));
    const auto last = static_cast<unsigned>(std::countr_zero(lasts));
    firsts &= firsts - 1;
    lasts &= lasts - 1;
    shape.word_at[i] = static_cast<std::ptrdiff_t>(last) - 7;
    // The top bytes from the first digit on.
    shape.kept[i] = ~std::uint64_t{0} << (8 * (7 - (last - first)));
    shape.zeros[i] = 0x302E'3030'3030'3030 & shape.kept[i];
    shape.negate[i] = ((minus << 1) >> first & 1) != 0 ? ~std::uint32_t{0} : 0;
  }
  return true;
}

/// The common numbers line of a log (see LearnShape), read whole: the offset of the byte after
/// its LF, with the readings' exact values in tenths in `tenths` unless it is null (the sign
/// of a zero is not kept); 0 for any other line, which is left to ShortDecimals and the token
/// readers. A line of the shape before is only compared with it; any other good line becomes
/// the shape. kHeadroom bytes before `bytes` and kWindow from it must be readable.
[[gnu::always_inline]] inline std::size_t FourTenthsLine(const unsigned char* bytes,
                                                         std::size_t limit, LineShape& shape,
                                                         std::int32_t* tenths) {
  // The readings are loaded as little-endian words; elsewhere the other readers read them.
  if constexpr (std::endian::native != std::endian::little) return 0;
  if (shape.length == 0 || !HasShape(bytes, limit, shape)) {
    if (!LearnShape(bytes, limit, Classify(bytes), shape)) return 0;
  }
  if (tenths != nullptr) ReadTenths(bytes, shape, tenths);
  return shape.length + 2;
}

}  // namespace platform::number_line
