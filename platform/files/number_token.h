// The number tokens of the text-file reader, as pure functions of the token's characters.
#pragma once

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
bool ParseShortDecimal(std::string_view token, double& value);
/// ParseRealToken by the full grammar, for every form.
bool ParseRealTokenInFull(std::string_view token, double& value);

/// An integer: optional sign, then decimal digits or "$" and hexadecimal digits. False for any
/// other form. The value saturates at the limits of 64 bits, so any too-large number is still
/// seen as out of range by the caller.
bool ParseIntegerToken(std::string_view token, std::int64_t& value);

}  // namespace platform
