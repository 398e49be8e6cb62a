// Fuzz target: statplot on logs long enough for page breaks (5233 records and more). The input
// is the header and a piece of log that is repeated to the length of thousands of records, so
// the mutations act on the records' form while the page breaks, the page titles and the last
// page are reached on every run. The outcome checks are those of the statplot target.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz/statplot_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Up to three pages at one stroke unit per record, and somewhat beyond.
  const auto length = input.ConsumeIntegralInRange<std::size_t>(40'000, 400'000);
  const std::string header = input.ConsumeRandomLengthString(64);
  const std::string piece = input.ConsumeRemainingBytesAsString();
  std::string log = header;
  while (!piece.empty() && log.size() < length) log += piece;
  fuzz::CheckOutcome(fuzz::RunStatplot(log));
  return 0;
}
