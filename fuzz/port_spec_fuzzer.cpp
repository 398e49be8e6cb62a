// Fuzz target: the --port=SPEC choice. A SPEC either names one backend (with the file or
// device it was given, unchanged) or is refused with a message that says what SPEC can be.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/port_spec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::PortSpec spec;
  std::string error;
  if (!platform::ParsePortSpec(text, spec, error)) {
    FUZZ_CHECK(!error.empty(), "refused without a message");
    return 0;
  }
  switch (spec.kind) {
    case platform::PortKind::kDirect:
      FUZZ_CHECK(text == "direct" && spec.argument.empty(), std::string(text));
      break;
    case platform::PortKind::kNone:
      FUZZ_CHECK(text == "none" && spec.argument.empty(), std::string(text));
      break;
    case platform::PortKind::kEvdev:
      FUZZ_CHECK(text == "evdev" ? spec.argument.empty()
                                 : !spec.argument.empty() && text == "evdev:" + spec.argument,
                 std::string(text));
      break;
    case platform::PortKind::kSim:
      FUZZ_CHECK(!spec.argument.empty() && text == "sim:" + spec.argument, std::string(text));
      break;
  }
  return 0;
}
