// The text console: writing at the cursor, fields, line ends, columns, clearing and keys.
#pragma once

#include <cstdint>
#include <string_view>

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

/// The screen side of the console. Columns and rows count from 1; text written at the cursor
/// overwrites what stands there and moves the cursor right.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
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
