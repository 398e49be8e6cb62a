// The console on this machine's standard output: code page 437 shown as UTF-8, buffered.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"

namespace platform {

/// Writes the console to a file descriptor. On a terminal, repeated updates of one row in
/// place (a progress count) are coalesced to a few dozen a second, and the row is always
/// repainted as it finally stands; to a file or a pipe every update is written as it comes.
class HostTerminal : public ConsoleDevice {
 public:
  /// `is_terminal` decides between coalescing and writing every update; code page 437 is
  /// shown in the character set `charset` (an iconv name).
  HostTerminal(int output_fd, bool is_terminal, const char* charset = "UTF-8");
  ~HostTerminal() override;

  void WriteText(std::string_view cp437) override;
  void WriteHostText(std::string_view text) override;
  void LineEnd() override;
  void GotoColumn(int column) override;
  int CurrentRow() const override { return row_number_; }
  void ClearScreen() override;
  void Flush() override;
  int Status() const override { return status_; }
  KeySource& Keys() override;
  /// Clears the terminal and writes again what was written since the last clear, when that
  /// was no more than kMaxRememberedScreen bytes.
  void Repaint() override;
  void ShowField(ConsoleField& field) override;
  void ReleaseField(ConsoleField& field) override;

  /// Milliseconds between two repaints of a row that is being updated in place.
  static constexpr std::uint64_t kRepaintIntervalMs = 33;
  /// Rows longer than this are written through, not repainted (they may wrap on the screen).
  static constexpr std::size_t kMaxRepaintColumns = 79;
  /// The most output since the last clear that is kept for Repaint (a few screens).
  static constexpr std::size_t kMaxRememberedScreen = std::size_t{16} * 1024;
  /// On a terminal, a field's showings that go by between two looks at the row.
  static constexpr std::size_t kShowingsPerLook = 64;

  /// Writes out the complete bytes of the buffer to a file or a pipe, from a handler of a
  /// signal that ends the process; async-signal-safe. Does nothing on a terminal (the screen
  /// as last painted stays) and while a hand-over to the system is under way.
  void WriteOutAtSignal();

 private:
  struct Cell {
    char bytes[4];
    std::uint8_t size;
  };
  // One character at the cursor: `cell` as shown; in the row model the CP437 byte `cp437`, or
  // `cell` itself for a character of the host's own text (`host`).
  void PutCell(const Cell& cell, char cp437, bool host);
  // Blanks up to `columns`, which is beyond the row's end.
  void GrowRow(std::size_t columns);
  void ClearRow();
  void Emit(std::string_view bytes);
  void EmitRow(bool place_cursor = true);
  void EmitCursorForward(std::size_t columns);
  // CR and the move right to `column` (from 0) into `bytes`: its size.
  static std::size_t MoveToColumn(char (&bytes)[16], std::size_t column);
  // `cp437` shown in the console's character set, stored from `out` on; returns the end. The
  // store may run up to 8 bytes beyond it.
  char* PutCp437(std::string_view cp437, char* out) const;
  void WriteOut();
  void Publish();
  // The attached field's last showing into the row (on a terminal), then its lane taken back:
  // before every other operation, which may move the cursor or paint the row.
  void Settle();
  // `cp437` into the row model at the cursor, which it leaves `cp437.size()` columns on; the
  // text must end within kMaxRepaintColumns.
  void PutInRow(std::string_view cp437);
  // Paints the row when kRepaintIntervalMs have passed since it was last painted.
  void RepaintIfDue();

  std::array<Cell, 256> cells_{};  // the UTF-8 form of every CP437 byte
  int fd_;
  bool coalesce_;
  int status_ = 0;
  int row_number_ = 1;
  // Bytes not yet handed to the system, in buf_ (a lane for a field on a file or a pipe). The
  // buffer has room for one more row beyond its size. buf_.published tells a signal handler
  // how many bytes at its start are complete, handing_over_ whether they are being handed to
  // the system right now.
  std::unique_ptr<char[]> out_;
  ConsoleLane buf_;
  std::atomic<bool> handing_over_{false};
  // On a terminal a field's showings go to the scratch lane, which has room for a few; once
  // it is full, the last one is put in the row and the row painted if it is due.
  std::unique_ptr<char[]> scratch_bytes_;
  ConsoleLane scratch_;

  // The current row as the screen should show it, and the cursor's column in it (from 0): a
  // CP437 byte for each column, shown in the terminal's character set when the row is painted.
  // Columns that hold a character of the host's own text have it in row_host_ (a cell of size
  // 0 elsewhere); row_host_ is kept, as long as row_, only once the row has one.
  std::string row_;
  std::vector<Cell> row_host_;
  bool row_has_host_ = false;
  std::size_t column_ = 0;
  bool row_dirty_ = false;
  bool row_passthrough_ = false;
  std::uint64_t last_repaint_ms_ = 0;
  std::uint32_t moves_ = 0;
  // To a file or a pipe: the bytes of the last move to a column.
  struct Move {
    std::size_t column = 0;
    std::size_t size = 0;
    char bytes[16] = {};
  } move_;

  // On a terminal: the bytes written since the last clear, for Repaint; dropped once they
  // outgrow kMaxRememberedScreen.
  std::string screen_;
  bool screen_kept_ = true;
  bool repainting_ = false;
};

/// WriteOutAtSignal of the console on standard output, if there is one.
void WriteOutConsoleAtSignal();

}  // namespace platform
