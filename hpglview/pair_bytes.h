// The commonest instruction of a plot, "PAx,y;" with two short whole numbers, read straight
// from its bytes: the digits of a window of 16 bytes are found in one go, and each number is
// made from a word of 8 bytes at once. Anything else is left to the byte-by-byte reader,
// which gives the same values.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
inline std::uint64_t DigitWord(const char* bytes, unsigned count) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return (word ^ 0x3030'3030'3030'3030) << (8 * (8 - count));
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
  // The bytes that are not digits after "PA", with the bits beyond the window standing for
  // bytes not known: the first must be the comma, the next the semicolon.
  const std::uint32_t stops = ~digits & ~std::uint32_t{3};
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

/// The pair of "PAx,y;" at `bytes` as PairSize takes it: the instruction's size with x and y,
/// or 0. kReadable bytes must be readable. Byte by byte and number by number, on every
/// machine.
inline std::size_t ReadPairPlainly(const char* bytes, std::int32_t& x, std::int32_t& y) {
  unsigned comma = 0;
  const std::size_t size = PairSize(bytes, DigitsPlainly(bytes), comma);
  if (size == 0) return 0;
  x = static_cast<std::int32_t>(NumberOf(bytes + 2, comma - 2));
  y = static_cast<std::int32_t>(NumberOf(bytes + comma + 1, static_cast<unsigned>(size) - comma - 2));
  return size;
}

#if defined(__SSE2__)
/// The same with the window's digits found in a vector, and both numbers made at once: their
/// words side by side, the digits combined in pairs in 16-bit lanes, the pairs in fours in
/// 32-bit lanes, and the fours of each number at last.
inline std::size_t ReadPairInVectors(const char* bytes, std::int32_t& x, std::int32_t& y) {
  unsigned comma = 0;
  const std::size_t size = PairSize(bytes, DigitsInVectors(bytes), comma);
  if (size == 0) return 0;
  const __m128i words = _mm_unpacklo_epi64(
      _mm_cvtsi64_si128(static_cast<long long>(DigitWord(bytes + 2, comma - 2))),
      _mm_cvtsi64_si128(static_cast<long long>(
          DigitWord(bytes + comma + 1, static_cast<unsigned>(size) - comma - 2))));
  const __m128i pairs = _mm_add_epi16(
      _mm_mullo_epi16(_mm_and_si128(words, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
      _mm_srli_epi16(words, 8));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x0001'0064));  // 100 and 1
  const __m128i numbers =
      _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x0001'2710));  // 10000, 1
  x = _mm_cvtsi128_si32(numbers);
  y = _mm_cvtsi128_si32(_mm_srli_si128(numbers, 4));
  return size;
}
#endif

/// The pair of "PAx,y;" at `bytes`, as ReadPairPlainly reads it.
inline std::size_t ReadPair(const char* bytes, std::int32_t& x, std::int32_t& y) {
#if defined(__SSE2__)
  return ReadPairInVectors(bytes, x, y);
#else
  return ReadPairPlainly(bytes, x, y);
#endif
}

}  // namespace hpglview::pair_bytes
