// The three facts in which the two editions of the utility library differ.
// UTIL_EDITION (210 or 20) is set by the build for each of the two libraries.
#pragma once

#include <string_view>

#include "platform/numbers.h"

namespace util {

struct Edition {
  int number;                  // the value of UTIL_EDITION
  std::string_view banner;     // the whole banner line, without its line end
  Word pause_after_banner_ms;  // the pause after the banner
  bool beep_rejects_negative;  // a negative frequency or time given to Beep ends with error 201
};

inline constexpr Edition kEditions[] = {
    {210, "Nubi Unit, Version 2.10 - Hilfsroutinen fuer DOS -", 0, false},
    {20, "Nubi-Lib, Version 2.0", 1000, true},
};

#ifndef UTIL_EDITION
#error "UTIL_EDITION must be 210 or 20"
#endif

constexpr const Edition& SelectEdition(int number) {
  return number == kEditions[0].number ? kEditions[0] : kEditions[1];
}

/// The edition this library was built as.
inline constexpr const Edition& kEdition = SelectEdition(UTIL_EDITION);
static_assert(kEdition.number == UTIL_EDITION, "UTIL_EDITION must be 210 or 20");

}  // namespace util
