// The console procedures: formatting of fields and Booleans, and the I/O check after each write.
#include "platform/console/console.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <string>

#include "platform/devices.h"
#include "platform/runtime.h"

namespace platform {
namespace {

// A failed console write ends the program. The report itself goes to the same console, so
// the check stands down while the report is being written, until another device set is
// installed.
std::uint64_t g_reporting_in_generation = 0;

void CheckConsole() {
  if (g_reporting_in_generation == DevicesGeneration()) return;
  const int status = Console().Status();
  if (status != 0) {
    g_reporting_in_generation = DevicesGeneration();
    RuntimeError(status, "console:write");
  }
}

KeySource& Keys() { return Console().Keys(); }

}  // namespace

ConsoleDevice& Console() {
  ConsoleDevice* console = InstalledDevices().console;
  assert(console != nullptr);
  return *console;
}

namespace {

// `value` right-aligned in `width` columns, written backwards from `end`; returns the start.
// The buffer must hold max(width, 20) characters.
char* FormatFieldInto(char* end, std::int64_t value, int width) {
  char* start = end;
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--start = '-';
  while (end - start < width) *--start = ' ';
  return start;
}

constexpr int kMaxFieldWidth = 255;

}  // namespace

std::string FormatField(std::int64_t value, int width) {
  char buffer[kMaxFieldWidth + 21];
  char* end = buffer + sizeof buffer;
  const char* start = FormatFieldInto(end, value, std::min(width, kMaxFieldWidth));
  return std::string(start, static_cast<std::size_t>(end - start));
}

void Write(std::string_view cp437) {
  Console().WriteText(cp437);
  CheckConsole();
}

void WriteHost(std::string_view text) {
  Console().WriteHostText(text);
  CheckConsole();
}

void WriteNumber(std::int64_t value, int width) {
  char buffer[kMaxFieldWidth + 21];
  char* end = buffer + sizeof buffer;
  const char* start = FormatFieldInto(end, value, std::min(width, kMaxFieldWidth));
  Write(std::string_view(start, static_cast<std::size_t>(end - start)));
}

void WriteBool(bool value, int width) {
  std::string word = value ? "TRUE" : "FALSE";
  if (width > 0 && word.size() < static_cast<std::size_t>(width)) {
    word.insert(0, static_cast<std::size_t>(width) - word.size(), ' ');
  }
  Write(word);
}

void WriteLine(std::string_view cp437) {
  if (!cp437.empty()) Console().WriteText(cp437);
  Console().LineEnd();
  CheckConsole();
}

void LineEnd() { WriteLine(); }

void GotoColumn(int column) {
  Console().GotoColumn(column);
  CheckConsole();
}

int CurrentRow() { return Console().CurrentRow(); }

void ClearScreen() {
  Console().ClearScreen();
  CheckConsole();
}

bool KeyPressed() {
  FlushConsole();
  return Keys().KeyPressed();
}

Byte ReadKey() {
  FlushConsole();
  return Keys().ReadKey();
}

void FlushConsole() {
  ConsoleDevice* console = InstalledDevices().console;
  if (console == nullptr) return;
  console->Flush();
  CheckConsole();
}

}  // namespace platform
