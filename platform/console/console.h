// The text console: writing at the cursor, fields, line ends, columns, clearing and keys.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/devices.h"
#include "platform/numbers.h"

namespace platform {

/// Where keys come from: the terminal in raw mode, a window, or a test script.
/// Cursor and function keys arrive as two codes, 0 and then the PC keyboard's scan code.
class KeySource {
 public:
  virtual ~KeySource() = default;
  /// True when a key code is waiting; takes nothing.
  virtual bool KeyPressed() = 0;
  /// The next key code, waiting for one if none is there.
  virtual Byte ReadKey() = 0;
};

class ConsoleField;

/// The output buffer of a device, as far as an in-place field appends its showings to it by
/// itself (ConsoleField::Show). An append ends below `limit`; the buffer has room for
/// ConsoleField::kBulkCopy bytes beyond it.
struct ConsoleLane {
  char* data = nullptr;
  std::size_t size = 0;   // bytes in the buffer
  std::size_t limit = 0;  // 0: no appends
  // `size` for a signal handler: stored after the bytes.
  std::atomic<std::size_t> published{0};
};

/// The screen side of the console. Columns and rows count from 1; text written at the cursor
/// overwrites what stands there and moves the cursor right.
class ConsoleDevice {
 public:
  ConsoleDevice() = default;
  ConsoleDevice(const ConsoleDevice&) = delete;
  ConsoleDevice& operator=(const ConsoleDevice&) = delete;
  /// Takes back a lane still granted to a field.
  virtual ~ConsoleDevice();
  /// Code page 437 bytes at the cursor.
  virtual void WriteText(std::string_view cp437) = 0;
  /// Text in the host's own character set (a file name from the command line), unchanged.
  virtual void WriteHostText(std::string_view text) = 0;
  /// Cursor to column 1 of the next row.
  virtual void LineEnd() = 0;
  /// Cursor to `column` of the current row.
  virtual void GotoColumn(int column) = 0;
  /// The cursor's row, counted from 1 since the last clear.
  virtual int CurrentRow() const = 0;
  /// Clears the screen; cursor to column 1 of row 1.
  virtual void ClearScreen() = 0;
  /// Hands everything written so far to the screen.
  virtual void Flush() = 0;
  /// The I/O status of the output: 0, or the system's error code of a failed write. Sticky.
  virtual int Status() const = 0;
  /// Keys typed at this console.
  virtual KeySource& Keys() = 0;
  /// Shows the screen again as the program last drew it, after another program used the
  /// terminal meanwhile (the job was stopped and went on).
  virtual void Repaint() {}
  /// Shows `field` once, as GotoColumn(column) (for a column beyond the first), WriteText(its
  /// text) and GotoColumn(1) would. A device may grant the field a lane (Attach), so that its
  /// next showings append to the device's buffer without a call.
  virtual void ShowField(ConsoleField& field);
  /// `field` goes away or changes its width: what it showed last must stand where it belongs
  /// before the lane is taken back. The default only takes it back.
  virtual void ReleaseField(ConsoleField& field);

 protected:
  /// Grants `field` the lane: each showing appends `shown` (at most ConsoleField::kMaxShown
  /// bytes, the field's digits at `digits_at`) to `lane` while it fits below its limit. Takes
  /// back an earlier grant to another field.
  void Attach(ConsoleField& field, ConsoleLane& lane, std::string_view shown, std::size_t digits_at);
  /// Takes back the lane of the attached field, if there is one.
  void Detach();
  /// The field that holds a lane of this device, or null.
  ConsoleField* attached_field() const { return attached_; }

 private:
  ConsoleField* attached_ = nullptr;
};

/// A piece of the current row that is shown again and again in place: `lead`, a number
/// right-aligned in `width` columns (wider when it needs more), then `tail`, all CP437, at
/// `column`. A showing is what GotoColumn(column) (left out for column 1, where the cursor
/// stands at the row's start), Write(text) and GotoColumn(1) would write, byte for byte; it
/// costs one append into the console's buffer when the console grants a lane. Only the digits
/// that change are written anew. The console's status is checked whenever a showing goes
/// through the console; only handing a block to the system can change it.
class ConsoleField {
 public:
  /// The most bytes a showing appends through a lane.
  static constexpr std::size_t kMaxShown = 120;
  /// Showings up to this size are copied in one fixed-size move.
  static constexpr std::size_t kBulkCopy = 32;

  ConsoleField(int column, std::string_view lead, int width, std::string_view tail = {});
  ~ConsoleField();
  ConsoleField(const ConsoleField&) = delete;
  ConsoleField& operator=(const ConsoleField&) = delete;

  /// Shows the field with `value`, then checks the console's status as Write does.
  void Show(std::int64_t value) {
    // A lane of a console that is no longer installed keeps the digits it showed there.
    if (device_ != InstalledConsole()) [[unlikely]] {
      value_ = value;
      ShowThroughConsole();
      return;
    }
    if (value != value_) {
      // Counting up by one without a carry: the last digit alone changes.
      if (value > 0 && static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(value_) == 1 &&
          *last_digit_ != '9') {
        ++*last_digit_;
        value_ = value;
      } else {
        ChangeValue(value);
      }
    }
    ConsoleLane* const lane = lane_;
    if (lane != nullptr && lane->size + shown_size_ < lane->limit) [[likely]] {
      char* const at = lane->data + lane->size;
      if (shown_size_ <= kBulkCopy) {
        std::memcpy(at, shown_, kBulkCopy);  // the lane's room beyond its limit takes it
      } else {
        std::memcpy(at, shown_, shown_size_);
      }
      lane->size += shown_size_;
      std::atomic_signal_fence(std::memory_order_release);
      lane->published.store(lane->size, std::memory_order_relaxed);
      return;
    }
    ShowThroughConsole();
  }

  int column() const { return column_; }
  std::int64_t value() const { return value_; }
  std::string_view lead() const { return lead_; }
  /// The text as it stands, CP437.
  std::string Text() const;
  /// The bytes a showing appends, as the device that attached the field gave them, with the
  /// digits as they stand (empty while the field holds no lane).
  std::string_view shown() const { return std::string_view(shown_, lane_ != nullptr ? shown_size_ : 0); }

 private:
  friend class ConsoleDevice;
  static ConsoleDevice* InstalledConsole() { return InstalledDevices().console; }
  void ChangeValue(std::int64_t value);
  void ShowThroughConsole();
  // The width the number takes in the text: `width_` or more.
  std::size_t FieldWidth(std::int64_t value) const;

  int column_;
  std::string lead_;
  int width_;
  std::string tail_;
  std::int64_t value_ = 0;
  // While a device grants a lane: the device, the lane and the bytes of a showing.
  ConsoleDevice* device_ = nullptr;
  ConsoleLane* lane_ = nullptr;
  std::size_t shown_size_ = 0;
  std::size_t digits_at_ = 0;
  std::size_t digits_size_ = 0;
  char shown_[kMaxShown + kBulkCopy] = {};
  char* last_digit_ = shown_;  // in shown_ while a lane is granted
};

/// The installed console; the keys are its own (ConsoleDevice::Keys).
ConsoleDevice& Console();

// The console procedures. Each write is followed by the check of the console's I/O status:
// a failed write ends the program with the runtime error report.

/// Writes CP437 text at the cursor.
void Write(std::string_view cp437);
/// Writes text of the host's character set unchanged.
void WriteHost(std::string_view text);
/// Writes `value` in decimal, right-aligned in a field of `width` (0: no padding); a wider
/// number takes the columns it needs.
void WriteNumber(std::int64_t value, int width = 0);
/// Writes "TRUE" or "FALSE", right-aligned in a field of `width`.
void WriteBool(bool value, int width = 0);
/// Writes `cp437` and ends the line.
void WriteLine(std::string_view cp437 = {});
/// Ends the line.
void LineEnd();
/// Moves the cursor to `column` of the current row.
void GotoColumn(int column);
/// The cursor's row.
int CurrentRow();
/// Clears the screen, cursor to the top left.
void ClearScreen();
/// True when a key code is waiting.
bool KeyPressed();
/// Reads one key code, waiting for it.
Byte ReadKey();
/// Writes out what the console still buffers (before a pause, a key wait or the end).
void FlushConsole();

/// `value` in decimal, right-aligned in `width` columns.
std::string FormatField(std::int64_t value, int width);

}  // namespace platform
