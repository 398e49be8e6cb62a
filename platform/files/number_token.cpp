// Number token grammar of the text-file reader.
#include "platform/files/number_token.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace platform {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The -1 for any other character makes ParseIntegerToken reject the whole token.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseRealToken(std::string_view token, double& value) {
  // Readings are short decimals almost always; any other form takes the full grammar.
  return ParseShortDecimal(token, value) || ParseRealTokenInFull(token, value);
}

// Checks the shape by hand before converting, because from_chars would also take inf and nan and
// refuses a leading plus. The sign is kept aside, and value is written only on success.
bool ParseRealTokenInFull(std::string_view token, double& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  const std::size_t mantissa_start = i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < token.size(); ++i) {
    if (IsDigit(token[i])) {
      ++digits;
    } else if (token[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // A lone sign or point stops here, as do inf and nan; "5." and ".5" each have a digit and go on.
  if (digits == 0) return false;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < token.size() && IsDigit(token[i])) {
      ++i;
      ++exponent_digits;
    }
    if (exponent_digits == 0) return false;
  }
  if (i != token.size()) return false;

  const std::string_view unsigned_part = token.substr(mantissa_start);
  double magnitude = 0.0;
  const auto [end, error] =
      std::from_chars(unsigned_part.data(), unsigned_part.data() + unsigned_part.size(), magnitude,
                      std::chars_format::general);
  // from_chars leaves magnitude unchanged on this error, so strtod, which needs a terminated
  // string, converts again: infinity for 1e999, 0 for 1e-999.
  if (error == std::errc::result_out_of_range) {
    // Tell an overflow (no double holds it) from an underflow (it is as good as 0).
    const std::string copy(unsigned_part);
    errno = 0;
    magnitude = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(magnitude)) return false;
  } else if (error != std::errc() || end != unsigned_part.data() + unsigned_part.size()) {
    return false;
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

bool ParseIntegerToken(std::string_view token, std::int64_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < token.size() && token[i] == '$') {
    hex = true;
    ++i;
  }
  // Without this check an empty token, a lone sign or a lone "$" would read as 0.
  if (i == token.size()) return false;
  constexpr std::uint64_t kLimit = std::numeric_limits<std::int64_t>::max();
  std::uint64_t magnitude = 0;
  const std::uint64_t base = hex ? 16 : 10;
  for (; i < token.size(); ++i) {
    const int digit = hex ? HexDigit(token[i]) : (IsDigit(token[i]) ? token[i] - '0' : -1);
    if (digit < 0) return false;
    // In decimal, kLimit / base is 922337203685477580; a further 9 makes 9223372036854775809,
    // which still fits the unsigned type and is capped below. The loop runs on after saturating,
    // since a later bad character must still make the token malformed.
    if (magnitude > kLimit / base) {
      magnitude = kLimit + 1;  // saturated; further digits change nothing
    } else {
      magnitude = magnitude * base + static_cast<std::uint64_t>(digit);
    }
  }
  if (magnitude > kLimit) magnitude = kLimit;
  // The cap above keeps the cast and the negation within range, so the lowest result is
  // -INT64_MAX.
  value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

}  // namespace platform
