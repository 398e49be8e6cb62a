// Fuzz target: the whole evaluation of statplot, from the bytes of a statistics file to the
// bytes of the plot file, on in-memory devices (no disk, no pauses). Whatever the bytes, the
// run must end in one of the outcomes the program allows, and the plot file must hold only
// well-formed instruction lines of the plot format.
#include <cstdint>
#include <string_view>

#include "fuzz/statplot_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::CheckOutcome(fuzz::RunStatplot(std::string_view(reinterpret_cast<const char*>(data), size)));
  return 0;
}
