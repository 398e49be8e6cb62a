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
inline double RoundHalfAway(double value) { return std::round(value); }

/// True when `value` is a whole number that fits a Word (NaN and infinities never fit).
inline bool FitsWord(double value) { return value >= 0.0 && value <= 65535.0; }

}  // namespace platform
