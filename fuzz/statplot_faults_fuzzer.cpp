// Fuzz target: statplot's evaluation under a fault of the file system at a fuzzed point (the
// disk fills, reading fails, the statistics file vanishes between the passes, the close fails),
// compared with the same input without the fault. The fault may only turn the outcome into
// its runtime error, and the plot file may only lose its end: it is always the start of the
// plot the run would have written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/statplot_run.h"

namespace {

bool StartsWith(const std::string& whole, const std::string& start) {
  return whole.compare(0, start.size(), start) == 0;
}

std::string Outcome(const fuzz::StatplotRun& run) {
  return "halted " + std::to_string(run.halted_with) + ", plot " +
         std::to_string(run.plot ? run.plot->size() : 0) + " bytes\n" + run.Screen();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int kind = input.ConsumeIntegralInRange(0, 3);
  const auto point = input.ConsumeIntegral<std::uint32_t>();
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  const fuzz::StatplotRun clean = fuzz::RunStatplot(bytes);
  const std::string& full = *clean.plot;
  fuzz::StatplotFaults faults;
  switch (kind) {
    case 0: faults.disk_space = point % (full.size() + 2); break;
    case 1: faults.read_error_at = point % (bytes.size() + 2); break;
    case 2: faults.vanish_before_second_open = true; break;
    default: faults.close_error = EIO; break;
  }
  const fuzz::StatplotRun run = fuzz::RunStatplot(bytes, faults);
  const std::string what = "fault " + std::to_string(kind) + " at " + std::to_string(point) +
                           "\nwithout: " + Outcome(clean) + "\nwith: " + Outcome(run);
  FUZZ_CHECK(run.plot.has_value(), what);
  FUZZ_CHECK(StartsWith(full, *run.plot), "the plot is not the start of the right one\n" + what);

  const bool same = run.halted_with == clean.halted_with && *run.plot == full;
  // The second opening happens unless the counting pass ended the run.
  const bool opened_twice = clean.halted_with == 0 || clean.counting_finished;
  switch (kind) {
    case 0:  // disk full: 101 as soon as the disk takes fewer bytes than were written
      if (*faults.disk_space < full.size()) {
        FUZZ_CHECK(run.halted_with == 101 && run.plot->size() == *faults.disk_space, what);
      } else {
        FUZZ_CHECK(same, what);
      }
      break;
    case 1:  // a read error: the system's error number, or nothing when the reader stops before
      FUZZ_CHECK(same || (run.halted_with == EIO && run.HasRow("Runtime error 5 at statistk.vdo")),
                 what);
      if (*faults.read_error_at > bytes.size()) FUZZ_CHECK(same, what);
      break;
    case 2:  // vanished: ENOENT at the second opening, before anything is plotted
      if (opened_twice) {
        FUZZ_CHECK(run.halted_with == ENOENT && run.plot->empty(), what);
      } else {
        FUZZ_CHECK(same, what);
      }
      break;
    default:  // the close fails after everything was written out
      if (clean.halted_with == 0) {
        FUZZ_CHECK(run.halted_with == EIO && *run.plot == full, what);
      } else {
        FUZZ_CHECK(same, what);
      }
      break;
  }
  return 0;
}
