// The commonest instruction of a plot, "PAx,y;" with two short whole numbers, read straight
// from its bytes: the digits of a window of 16 bytes are found in one go, and each number is
// made from a word of 8 bytes at once. The shape of such a pair is kept: the next pair of the
// same shape is known by one comparison and its numbers are taken from where they stand. The
// same pair again (a dot's end) is known by its bytes. Anything else is left to the
// byte-by-byte reader, which gives the same values. Each step has a plain form, on every
// machine, and one in SSE2 vectors that gives the same result.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace hpglview::pair_bytes {

/// Bytes of a window whose digits are found in one go.
inline constexpr std::size_t kWindow = 16;
/// Bytes that must be readable from the start of an instruction read with ReadPair: the
/// window, and the last number's word of 8 bytes, which may begin near the window's end.
inline constexpr std::size_t kReadable = 24;

/// Bit i set where bytes[i] is a digit, for the window at `bytes`; byte by byte, on every
/// machine.
inline std::uint32_t DigitsPlainly(const char* bytes) {
  std::uint32_t digits = 0;
  for (std::size_t i = 0; i < kWindow; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= '0' && c <= '9') digits |= std::uint32_t{1} << i;
  }
  return digits;
}

#if defined(__SSE2__)
/// The same, the 16 bytes in one vector.
inline std::uint32_t DigitsInVectors(const char* bytes) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i value = _mm_sub_epi8(x, _mm_set1_epi8('0'));
  const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(value, _mm_set1_epi8(9)), value);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(digit));
}
#endif

inline std::uint32_t Digits(const char* bytes) {
#if defined(__SSE2__)
  return DigitsInVectors(bytes);
#else
  return DigitsPlainly(bytes);
#endif
}

/// The `count` (1 to 8) digits at `bytes` as a word of 8 bytes, whose 8 bytes must be
/// readable: characters turned into digits, the bytes after the number pushed out of it and
/// zeros in front, so that byte i (from the lowest) holds the digit of 10^(7 - i).
inline std::uint64_t ShiftedDigitWord(const char* bytes, unsigned shift) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return (word ^ 0x3030'3030'3030'3030) << shift;
}
inline std::uint64_t DigitWord(const char* bytes, unsigned count) {
  return ShiftedDigitWord(bytes, 8 * (8 - count));
}

/// The value of the `count` (1 to 8) digits at `bytes`, whose 8 bytes must be readable: the
/// digits of their word combined in pairs, then fours, then all.
inline std::uint32_t NumberOf(const char* bytes, unsigned count) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t word = DigitWord(bytes, count);
    word = word * 10 + (word >> 8);
    word = ((word & 0x0000'00FF'0000'00FF) * (100 + (1'000'000ULL << 32)) +
            ((word >> 16) & 0x0000'00FF'0000'00FF) * (1 + (10'000ULL << 32))) >> 32;
    return static_cast<std::uint32_t>(word);
  } else {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) value = value * 10 + (static_cast<unsigned char>(bytes[i]) - '0');
    return value;
  }
}

/// Whether the bytes at `bytes` (which begin with "PA") are "PAx,y;" where x and y have 1 to 8
/// digits and no sign and the ";" lies within the window, given the window's digits as
/// Digits gives them: the instruction's size up to and including the ";", with where its
/// comma stands; 0 when the bytes are not that.
inline std::size_t PairSize(const char* bytes, std::uint32_t digits, unsigned& comma) {
  // The bytes that are not digits after "PA", with two bits beyond the window standing for
  // bytes not known: the first must be the comma, the next the semicolon.
  const std::uint32_t stops = (~digits & 0xFFFC) | 0x3'0000;
  comma = static_cast<unsigned>(std::countr_zero(stops));
  const auto semicolon = static_cast<unsigned>(std::countr_zero(stops & (stops - 1)));
  const unsigned x_digits = comma - 2;
  const unsigned y_digits = semicolon - comma - 1;
  if (x_digits - 1 > 7 || y_digits - 1 > 7 || semicolon >= kWindow || bytes[comma] != ',' ||
      bytes[semicolon] != ';') {
    return 0;
  }
  return semicolon + 1;
}

/// The shape of a pair read whole: a pair of the same shape (as the pairs of a plot mostly
/// are) is known by a comparison of its bytes with the bounds of the shape's, and read without
/// looking for its numbers.
struct PairShape {
  static constexpr std::array<unsigned char, kWindow> Filled(unsigned char byte) {
    std::array<unsigned char, kWindow> bytes{};
    bytes.fill(byte);
    return bytes;
  }
  // Each byte's least and greatest value: "PA", the comma and the ";" as they are, digits
  // where the pair has digits, anything after it. With no pair kept no byte fits.
  alignas(16) std::array<unsigned char, kWindow> low = Filled(0xFF);
  alignas(16) std::array<unsigned char, kWindow> high = Filled(0);
  std::uint8_t size = 0;
  std::uint8_t y_at = 0;  // where y begins
  // How far each number's word is shifted to push the bytes after it out.
  std::uint8_t x_shift = 0, y_shift = 0;

  /// Where the numbers of a pair of `size` bytes with its comma at `comma` stand.
  void KeepPlaces(std::size_t pair_size, unsigned comma) {
    size = static_cast<std::uint8_t>(pair_size);
    y_at = static_cast<std::uint8_t>(comma + 1);
    x_shift = static_cast<std::uint8_t>(8 * (10 - comma));
    y_shift = static_cast<std::uint8_t>(8 * (8 - (pair_size - comma - 2)));
  }

  friend bool operator==(const PairShape&, const PairShape&) = default;
};

/// The shapes of the last two pairs of different shapes read whole: where a plot's pairs take
/// turns in two shapes (a number one digit shorter in one of its columns, say), both are kept.
struct PairShapes {
  std::array<PairShape, 2> shapes;
  std::uint8_t recent = 0;  // the shape a pair was last read by

  friend bool operator==(const PairShapes&, const PairShapes&) = default;
};

/// The shape of the pair of `size` bytes, comma at `comma`, read whole at `bytes`.
inline void KeepShapePlainly(const char* bytes, std::size_t size, unsigned comma,
                             PairShape& shape) {
  for (std::size_t i = 0; i < kWindow; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const bool own = i < size;
    const bool digit = own && i >= 2 && i != comma && i + 1 != size;
    shape.low[i] = digit ? '0' : own ? c : 0;
    shape.high[i] = digit ? '9' : own ? c : 0xFF;
  }
  shape.KeepPlaces(size, comma);
}

/// Whether the window at `bytes` has the shape, byte by byte.
inline bool HasShapePlainly(const char* bytes, const PairShape& shape) {
  for (std::size_t i = 0; i < kWindow; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < shape.low[i] || c > shape.high[i]) return false;
  }
  return true;
}

/// Whether the `size` (at most kWindow) bytes at `bytes` are those at `pair`, byte by byte.
inline bool SamePairPlainly(const char* bytes, const char* pair, std::size_t size) {
  return std::memcmp(bytes, pair, size) == 0;
}

/// The numbers of the pair at `bytes`, which has the shape. Number by number.
inline void ReadShapedPlainly(const char* bytes, const PairShape& shape, std::int32_t& x,
                              std::int32_t& y) {
  x = static_cast<std::int32_t>(NumberOf(bytes + 2, shape.y_at - 3u));
  y = static_cast<std::int32_t>(NumberOf(bytes + shape.y_at, shape.size - shape.y_at - 1u));
}

/// The pair of "PAx,y;" at `bytes` as PairSize takes it: the instruction's size with x and y
/// and where its comma stands, or 0. Byte by byte and number by number.
inline std::size_t ReadWholePlainly(const char* bytes, std::int32_t& x, std::int32_t& y,
                                    unsigned& comma) {
  const std::size_t size = PairSize(bytes, DigitsPlainly(bytes), comma);
  if (size == 0) return 0;
  x = static_cast<std::int32_t>(NumberOf(bytes + 2, comma - 2));
  y = static_cast<std::int32_t>(NumberOf(bytes + comma + 1, static_cast<unsigned>(size) - comma - 2));
  return size;
}

/// The steps byte by byte and number by number, on every machine.
struct Plainly {
  static constexpr auto HasShape = HasShapePlainly;
  static constexpr auto ReadShaped = ReadShapedPlainly;
  static constexpr auto ReadWhole = ReadWholePlainly;
  static constexpr auto KeepShape = KeepShapePlainly;
};

#if defined(__SSE2__)
/// The numbers of two digit words (DigitWord) at once: the words side by side, the digits
/// combined in pairs in 16-bit lanes, the pairs in fours in 32-bit lanes, and the fours of
/// each number at last.
inline void NumbersInVectors(std::uint64_t x_word, std::uint64_t y_word, std::int32_t& x,
                             std::int32_t& y) {
  const __m128i words = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(x_word)),
                                           _mm_cvtsi64_si128(static_cast<long long>(y_word)));
  const __m128i pairs = _mm_add_epi16(
      _mm_mullo_epi16(_mm_and_si128(words, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
      _mm_srli_epi16(words, 8));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x0001'0064));  // 100 and 1
  const __m128i numbers =
      _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x0001'2710));  // 10000, 1
  x = _mm_cvtsi128_si32(numbers);
  y = _mm_cvtsi128_si32(_mm_srli_si128(numbers, 4));
}

inline __m128i Load(const void* bytes) {
  return _mm_loadu_si128(static_cast<const __m128i*>(bytes));
}
inline __m128i LoadAligned(const std::array<unsigned char, kWindow>& bytes) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes.data()));
}
inline void Store(std::array<unsigned char, kWindow>& to, __m128i from) {
  _mm_store_si128(reinterpret_cast<__m128i*>(to.data()), from);
}

/// The same as KeepShapePlainly, the bounds made from the window's digits in a vector.
inline void KeepShapeInVectors(const char* bytes, std::size_t size, unsigned comma,
                               PairShape& shape) {
  const __m128i window = Load(bytes);
  const __m128i own = _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                     _mm_set1_epi8(static_cast<char>(size)));
  const __m128i value = _mm_sub_epi8(window, _mm_set1_epi8('0'));
  const __m128i digit =
      _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(value, _mm_set1_epi8(9)), value), own);
  const __m128i kept = _mm_andnot_si128(digit, _mm_and_si128(own, window));
  Store(shape.low, _mm_or_si128(kept, _mm_and_si128(digit, _mm_set1_epi8('0'))));
  Store(shape.high, _mm_or_si128(_mm_or_si128(kept, _mm_and_si128(digit, _mm_set1_epi8('9'))),
                                 _mm_andnot_si128(own, _mm_set1_epi8(-1))));
  shape.KeepPlaces(size, comma);
}

/// The same as HasShapePlainly, 16 bytes at once.
inline bool HasShapeInVectors(const char* bytes, const PairShape& shape) {
  const __m128i window = Load(bytes);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(window, LoadAligned(shape.low)),
                                          _mm_min_epu8(window, LoadAligned(shape.high)))) == 0xFFFF;
}

/// The same as SamePairPlainly, 16 bytes at once: the bytes that differ, none of them among
/// the first `size`.
inline bool SamePairInVectors(const char* bytes, const char* pair, std::size_t size) {
  const auto equal =
      static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Load(bytes), Load(pair))));
  return std::countr_zero(~equal) >= static_cast<int>(size);
}

/// The same as ReadShapedPlainly, both numbers made at once.
inline void ReadShapedInVectors(const char* bytes, const PairShape& shape, std::int32_t& x,
                                std::int32_t& y) {
  NumbersInVectors(ShiftedDigitWord(bytes + 2, shape.x_shift),
                   ShiftedDigitWord(bytes + shape.y_at, shape.y_shift), x, y);
}

/// The same as ReadWholePlainly, the window's digits found in a vector and both numbers made
/// at once.
inline std::size_t ReadWholeInVectors(const char* bytes, std::int32_t& x, std::int32_t& y,
                                      unsigned& comma) {
  const std::size_t size = PairSize(bytes, DigitsInVectors(bytes), comma);
  if (size == 0) return 0;
  NumbersInVectors(DigitWord(bytes + 2, comma - 2),
                   DigitWord(bytes + comma + 1, static_cast<unsigned>(size) - comma - 2), x, y);
  return size;
}

/// The steps with the vectors.
struct InVectors {
  static constexpr auto HasShape = HasShapeInVectors;
  static constexpr auto ReadShaped = ReadShapedInVectors;
  static constexpr auto ReadWhole = ReadWholeInVectors;
  static constexpr auto KeepShape = KeepShapeInVectors;
};
#endif

/// The pair of "PAx,y;" at `bytes` (which begins with "PA"), where x and y have 1 to 8 digits
/// and no sign and the instruction lies within the window: its size up to and including the
/// ";", with x and y; 0 when the bytes are not that. A pair of a shape kept is read by it,
/// shape kFirst tried first (the one read by last); another is read whole and its shape kept
/// in place of the other. kReadable bytes must be readable. The steps are the ones `Way` has.
template <class Way, unsigned kFirst>
inline std::size_t ReadPairByShapes(const char* bytes, PairShapes& kept, std::int32_t& x,
                                    std::int32_t& y) {
  constexpr unsigned kSecond = 1 - kFirst;
  if (Way::HasShape(bytes, kept.shapes[kFirst])) {
    Way::ReadShaped(bytes, kept.shapes[kFirst], x, y);
    return kept.shapes[kFirst].size;
  }
  std::size_t size = 0;
  if (Way::HasShape(bytes, kept.shapes[kSecond])) {
    Way::ReadShaped(bytes, kept.shapes[kSecond], x, y);
    size = kept.shapes[kSecond].size;
  } else {
    unsigned comma = 0;
    size = Way::ReadWhole(bytes, x, y, comma);
    if (size == 0) return 0;
    Way::KeepShape(bytes, size, comma, kept.shapes[kSecond]);
  }
  kept.recent = kSecond;
  return size;
}

template <class Way>
[[gnu::always_inline]] inline std::size_t ReadPairBy(const char* bytes, PairShapes& kept,
                                                     std::int32_t& x, std::int32_t& y) {
  return kept.recent == 0 ? ReadPairByShapes<Way, 0>(bytes, kept, x, y)
                          : ReadPairByShapes<Way, 1>(bytes, kept, x, y);
}

/// The pair byte by byte and number by number, on every machine.
[[gnu::always_inline]] inline std::size_t ReadPairPlainly(const char* bytes, PairShapes& kept,
                                                          std::int32_t& x, std::int32_t& y) {
  return ReadPairBy<Plainly>(bytes, kept, x, y);
}

#if defined(__SSE2__)
/// The same, with the vectors.
[[gnu::always_inline]] inline std::size_t ReadPairInVectors(const char* bytes, PairShapes& kept,
                                                            std::int32_t& x, std::int32_t& y) {
  return ReadPairBy<InVectors>(bytes, kept, x, y);
}
#endif

[[gnu::always_inline]] inline std::size_t ReadPair(const char* bytes, PairShapes& kept,
                                                   std::int32_t& x, std::int32_t& y) {
#if defined(__SSE2__)
  return ReadPairInVectors(bytes, kept, x, y);
#else
  return ReadPairPlainly(bytes, kept, x, y);
#endif
}

/// Whether the `size` (at most kWindow) bytes at `bytes` are those at `pair`; kWindow bytes
/// must be readable at both.
inline bool SamePair(const char* bytes, const char* pair, std::size_t size) {
#if defined(__SSE2__)
  return SamePairInVectors(bytes, pair, size);
#else
  return SamePairPlainly(bytes, pair, size);
#endif
}

}  // namespace hpglview::pair_bytes
