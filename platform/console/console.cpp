// The console procedures: formatting of fields and Booleans, and the I/O check after each write.
#include "platform/console/console.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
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

ConsoleDevice::~ConsoleDevice() { Detach(); }

void ConsoleDevice::ShowField(ConsoleField& field) {
  if (field.column() > 1) GotoColumn(field.column());
  WriteText(field.Text());
  GotoColumn(1);
}

void ConsoleDevice::ReleaseField(ConsoleField& field) {
  if (attached_ == &field) Detach();
}

void ConsoleDevice::Attach(ConsoleField& field, ConsoleLane& lane, std::string_view shown,
                           std::size_t digits_at) {
  assert(shown.size() <= ConsoleField::kMaxShown);
  if (attached_ != &field) {
    Detach();
    if (field.device_ != nullptr) field.device_->ReleaseField(field);
  }
  attached_ = &field;
  field.device_ = this;
  field.lane_ = &lane;
  std::memcpy(field.shown_, shown.data(), shown.size());
  field.shown_size_ = shown.size();
  field.digits_at_ = digits_at;
  field.digits_size_ = field.FieldWidth(field.value_);
  field.last_digit_ = field.shown_ + digits_at + field.digits_size_ - 1;
}

void ConsoleDevice::Detach() {
  if (attached_ == nullptr) return;
  attached_->device_ = nullptr;
  attached_->lane_ = nullptr;
  attached_->last_digit_ = attached_->shown_;
  attached_ = nullptr;
}

ConsoleField::ConsoleField(int column, std::string_view lead, int width, std::string_view tail)
    : column_(column), lead_(lead), width_(std::clamp(width, 0, kMaxFieldWidth)), tail_(tail) {}

ConsoleField::~ConsoleField() {
  if (device_ != nullptr) device_->ReleaseField(*this);
}

std::string ConsoleField::Text() const { return lead_ + FormatField(value_, width_) + tail_; }

std::size_t ConsoleField::FieldWidth(std::int64_t value) const {
  std::size_t digits = value < 0 ? 2 : 1;
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  while (magnitude >= 10) {
    magnitude /= 10;
    ++digits;
  }
  return std::max(digits, static_cast<std::size_t>(width_));
}

void ConsoleField::ChangeValue(std::int64_t value) {
  const std::int64_t previous = value_;
  value_ = value;
  if (lane_ == nullptr) return;  // the text is made afresh at the next showing
  char* const begin = shown_ + digits_at_;
  char* const end = begin + digits_size_;
  if (previous >= 0 && value == previous + 1) {
    // Counting up: the nines at the end carry, and the first other digit (or a blank, which
    // becomes a new "1") takes the one.
    for (char* digit = end; digit != begin;) {
      --digit;
      if (*digit == '9') {
        *digit = '0';
        continue;
      }
      *digit = *digit == ' ' ? '1' : static_cast<char>(*digit + 1);
      return;
    }
    std::memset(begin, '9', digits_size_);  // all nines: the number outgrows its columns
  } else if (FieldWidth(value) == digits_size_) {
    FormatFieldInto(end, value, static_cast<int>(digits_size_));
    return;
  }
  // The text changes its width: the lane's bytes no longer fit, the console makes them anew.
  device_->ReleaseField(*this);
}

void ConsoleField::ShowThroughConsole() {
  ConsoleDevice& console = Console();
  if (device_ != nullptr && device_ != &console) device_->ReleaseField(*this);
  console.ShowField(*this);
  CheckConsole();
}

}  // namespace platform
