// A console double: an 80-column screen that scrolls into a list of rows, a transcript of the
// operations, scripted keys, and an output that can be told to fail.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/console/console.h"

namespace platform::fake {

/// Keys from a script: codes that are waiting now, and codes that arrive after a number of
/// key tests have found nothing.
class ScriptedKeys : public KeySource {
 public:
  /// Codes that are waiting at once.
  void Push(const std::vector<Byte>& codes);
  /// Codes that become waiting after `tests` more calls of KeyPressed have answered false.
  void PushAfterTests(int tests, std::vector<Byte> codes);
  bool KeyPressed() override;
  Byte ReadKey() override;
  int tests() const { return tests_; }

 private:
  std::deque<Byte> waiting_;
  std::deque<std::pair<int, std::vector<Byte>>> later_;
  int tests_ = 0;
};

class FakeConsole : public ConsoleDevice {
 public:
  static constexpr int kColumns = 80;

  void WriteText(std::string_view cp437) override;
  void WriteHostText(std::string_view text) override;
  void LineEnd() override;
  void GotoColumn(int column) override;
  int CurrentRow() const override { return row_ + 1; }
  void ClearScreen() override;
  void Flush() override { ++flushes_; }
  int Status() const override { return status_; }
  KeySource& Keys() override { return keys_; }

  /// Every row since the last clear, CP437 bytes, trailing blanks removed.
  std::vector<std::string> Rows() const;
  /// The rows in UTF-8, joined with '\n' (trailing empty rows removed): the screen as seen.
  std::string Screen() const;
  /// Everything written since the start, CP437 with "\n" for each line end, "<CLS>" for a
  /// clear and "<COL n>" for a column move: the order of the console operations (a wrap at
  /// the screen's edge is no operation and does not show here).
  const std::string& Transcript() const { return transcript_; }
  int Column() const { return column_ + 1; }
  int clears() const { return clears_; }
  int flushes() const { return flushes_; }

  /// From now on every write fails with `status` (for example EPIPE).
  void FailWrites(int status) { fail_status_ = status; }

  ScriptedKeys& keys() { return keys_; }

 private:
  void Put(std::string_view bytes);
  void NewRow();
  std::vector<std::string> rows_{std::string()};
  int row_ = 0;
  int column_ = 0;
  int status_ = 0;
  int fail_status_ = 0;
  int clears_ = 0;
  int flushes_ = 0;
  std::string transcript_;
  ScriptedKeys keys_;
};

}  // namespace platform::fake
