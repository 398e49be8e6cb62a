// Fuzz target: the number-token grammar against a plain second reading of it. Both token forms
// must agree on acceptance and, bit for bit, on the value.
#include <cstdint>
#include <bit>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/reference_reader.h"
#include "platform/files/number_token.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view token(reinterpret_cast<const char*>(data), size);

  double real = 0.0;
  double expected_real = 0.0;
  const bool real_ok = platform::ParseRealToken(token, real);
  const bool expected_real_ok = fuzz::ReferenceRealToken(token, expected_real);
  FUZZ_CHECK(real_ok == expected_real_ok, std::string(token));
  if (real_ok) {
    // Bit for bit: -0 and 0 differ.
    FUZZ_CHECK(std::bit_cast<std::uint64_t>(real) == std::bit_cast<std::uint64_t>(expected_real),
               std::string(token) + " -> " + std::to_string(real) + " expected " +
                   std::to_string(expected_real));
  }

  std::int64_t integer = 0;
  std::int64_t expected_integer = 0;
  const bool integer_ok = platform::ParseIntegerToken(token, integer);
  const bool expected_integer_ok = fuzz::ReferenceIntegerToken(token, expected_integer);
  FUZZ_CHECK(integer_ok == expected_integer_ok, std::string(token));
  if (integer_ok) {
    FUZZ_CHECK(integer == expected_integer,
               std::string(token) + " -> " + std::to_string(integer) + " expected " +
                   std::to_string(expected_integer));
  }
  return 0;
}
