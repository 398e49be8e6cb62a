// Fuzz target: a field shown in place against the console calls it stands for. Whatever the
// field (column, lead, width, tail) and whatever the values and the writes between showings,
// the console on a file writes the same bytes both ways.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/console/console.h"
#include "platform/console/host_terminal.h"
#include "platform/devices.h"

namespace {

// The input, read a byte at a time; zeros once it runs out.
class Input {
 public:
  explicit Input(std::string_view bytes) : bytes_(bytes) {}
  bool empty() const { return at_ >= bytes_.size(); }
  unsigned char Byte() { return empty() ? 0 : static_cast<unsigned char>(bytes_[at_++]); }
  std::string Text(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char>(Byte());
    return text;
  }
  std::uint64_t Number(int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | Byte();
    return value;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The bytes the console writes to a file when the input is played with the field (or with
// the plain calls in its place).
std::string Play(std::string_view bytes, bool with_field) {
  const int fd = memfd_create("console", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0, "memfd_create");
  {
    platform::HostTerminal console(fd, false);
    platform::Devices devices;
    devices.console = &console;
    const platform::ScopedDevices installed(devices);
    Input input(bytes);
    const int column = input.Byte() % 90;
    const int width = input.Byte() % 24;
    const std::string lead = input.Text(input.Byte() % 9);
    const std::string tail = input.Text(input.Byte() % 4);
    platform::ConsoleField field(column, lead, width, tail);
    std::int64_t value = 0;
    while (!input.empty()) {
      const unsigned char op = input.Byte();
      switch (op % 8) {
        case 0:
        case 1:
        case 2:
          value = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) + 1);
          break;
        case 3:
          value = static_cast<std::int64_t>(input.Number(op / 8 % 9));
          break;
        case 4:
          value = -static_cast<std::int64_t>(input.Number(op / 8 % 3));
          break;
        case 5:
          platform::Write(input.Text(op / 8 % 5));
          continue;
        case 6:
          platform::LineEnd();
          continue;
        default:
          platform::GotoColumn(op / 8);
          continue;
      }
      if (with_field) {
        field.Show(value);
      } else {
        if (column > 1) platform::GotoColumn(column);
        std::string text = lead;
        text += platform::FormatField(value, width);
        text += tail;
        platform::Write(text);
        platform::GotoColumn(1);
      }
    }
    platform::FlushConsole();
  }
  std::string written;
  char buffer[4096];
  ssize_t got;
  lseek(fd, 0, SEEK_SET);
  while ((got = read(fd, buffer, sizeof buffer)) > 0) written.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string shown = Play(bytes, true);
  const std::string written = Play(bytes, false);
  FUZZ_CHECK(shown == written, std::to_string(shown.size()) + " bytes shown, " +
                                   std::to_string(written.size()) + " written by the plain calls");
  return 0;
}
