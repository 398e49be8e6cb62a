// The filtered axis value that the monitor shows: two raw readings, those near their mean
// accepted, 450 when neither is.
#pragma once

#include "platform/numbers.h"

namespace gameport {

/// Filtered value of an axis, 0 to 32792: the mean of its two raw readings that lie less
/// than 25 from their mean (the 16-bit sum of both, halved and rounded), or 450 when neither
/// does. Takes two raw readings of its own axis, so at least 20 ms.
Word JoyAxis1();
Word JoyAxis2();
Word JoyAxis3();
Word JoyAxis4();

/// The filter alone, for two raw samples.
Word FilterSamples(Word sample1, Word sample2);

}  // namespace gameport
