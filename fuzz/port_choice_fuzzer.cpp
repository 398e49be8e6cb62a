// Fuzz target: the --port=ADAPTER choice. An ADAPTER either names one backend (with the file or
// device it was given, unchanged) or is refused with a message that says what ADAPTER can be.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/ports/port_choice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::PortChoice choice;
  std::string error;
  if (!platform::ParsePortChoice(text, choice, error)) {
    FUZZ_CHECK(!error.empty(), "refused without a message");
    return 0;
  }
  switch (choice.kind) {
    case platform::PortKind::kDirect:
      FUZZ_CHECK(text == "direct" && choice.argument.empty(), std::string(text));
      break;
    case platform::PortKind::kNone:
      FUZZ_CHECK(text == "none" && choice.argument.empty(), std::string(text));
      break;
    case platform::PortKind::kEvdev:
      FUZZ_CHECK(text == "evdev" ? choice.argument.empty()
                                 : !choice.argument.empty() && text == "evdev:" + choice.argument,
                 std::string(text));
      break;
    case platform::PortKind::kSim:
      FUZZ_CHECK(!choice.argument.empty() && text == "sim:" + choice.argument, std::string(text));
      break;
  }
  return 0;
}
