// The sample buffer and the selection of samples near their mean.
#include "gameport/filtered_axis.h"

#include <cstdint>

#include "gameport/gameport.h"
#include "platform/numbers.h"
#include "util/util.h"

namespace gameport {
namespace {

constexpr double kDeviationLimit = 25.0;
constexpr Word kFallbackSum = 450;

// The unit's sample buffer, shared by the four axes and filled anew by every reading.
Word Samples[2];

Word Filtered(Word (*raw)()) {
  Samples[0] = raw();
  Samples[1] = raw();
  return FilterSamples(Samples[0], Samples[1]);
}

}  // namespace

Word FilterSamples(Word sample1, Word sample2) {
  const Word samples[2] = {sample1, sample2};
  const Word sum = static_cast<Word>(sample1 + sample2);  // 16-bit: 65535 + 10 gives 9
  const auto mean = static_cast<Word>(platform::RoundHalfAway(sum / 2.0));
  Word accepted_sum = 0;
  Word accepted_count = 0;
  for (Word sample : samples) {
    const std::int32_t deviation = std::int32_t{sample} - std::int32_t{mean};
    if (util::AbsReal(static_cast<double>(deviation)) < kDeviationLimit) {
      // Both accepted means their sum did not wrap, so this stays within 16 bits.
      accepted_sum = static_cast<Word>(accepted_sum + sample);
      ++accepted_count;
    }
  }
  if (accepted_count == 0) {
    accepted_sum = kFallbackSum;
    accepted_count = 1;
  }
  return static_cast<Word>(
      platform::RoundHalfAway(static_cast<double>(accepted_sum) / accepted_count));
}

Word JoyAxis1() { return Filtered(JoyAxisRaw1); }
Word JoyAxis2() { return Filtered(JoyAxisRaw2); }
Word JoyAxis3() { return Filtered(JoyAxisRaw3); }
Word JoyAxis4() { return Filtered(JoyAxisRaw4); }

}  // namespace gameport
