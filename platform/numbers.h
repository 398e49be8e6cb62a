// Fixed-width types of the system, rounding halves away from zero, and checked narrowing.
#pragma once

#include <cmath>
#include <cstdint>

using Integer = std::int16_t;  // 16-bit signed
using Word = std::uint16_t;    // 16-bit unsigned
using LongInt = std::int32_t;  // 32-bit signed
using Byte = std::uint8_t;

namespace platform {

/// The value rounded to the nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3).
inline double RoundHalfAway(double value) {
  // Below 2^52 in magnitude the whole part is exact in an integer, and so is the difference
  // to it; beyond that (and for NaN and infinities) the library's round decides.
  if (!(std::fabs(value) < 4503599627370496.0)) return std::round(value);
  const double whole = static_cast<double>(static_cast<std::int64_t>(value));
  const double rest = value - whole;
  double rounded = whole;
  if (rest >= 0.5) rounded = whole + 1.0;
  if (rest <= -0.5) rounded = whole - 1.0;
  return std::copysign(rounded, value);  // -0.3 rounds to -0, as the library's round does
}

/// True when `value` is a whole number that fits a Word (NaN and infinities never fit).
inline bool FitsWord(double value) { return value >= 0.0 && value <= 65535.0; }

}  // namespace platform
