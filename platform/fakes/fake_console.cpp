// The console double.
#include "platform/fakes/fake_console.h"

#include <string>

#include "platform/text.h"

namespace platform::fake {

// Feeds keys from a script and keeps console output as rows of bytes beside a running transcript.
// Written text passes through Put into the row at the cursor, and NewRow moves the cursor down and
// grows the list of rows. Once a failure status is set, Put, LineEnd, GotoColumn and ClearScreen
// copy it to status_ and leave the rows and the cursor alone.
void ScriptedKeys::Push(const std::vector<Byte>& codes) {
  for (Byte code : codes) waiting_.push_back(code);
}

void ScriptedKeys::PushAfterTests(int tests, std::vector<Byte> codes) {
  later_.emplace_back(tests, std::move(codes));
}

bool ScriptedKeys::KeyPressed() {
  ++tests_;
  if (!waiting_.empty()) return true;
  if (!later_.empty()) {
    if (later_.front().first <= 0) {
      Push(later_.front().second);
      later_.pop_front();
      return true;
    }
    // Only the front entry counts down, so the next one starts after this one is delivered. With 2
    // tests, two calls answer false (2 to 1, 1 to 0) and the third delivers the codes.
    --later_.front().first;
  }
  return false;
}

Byte ScriptedKeys::ReadKey() {
  // A read cannot wait, so it takes the next delayed codes at once, whatever their remaining
  // count.
  if (waiting_.empty() && !later_.empty()) {
    Push(later_.front().second);
    later_.pop_front();
  }
  if (waiting_.empty()) return 0x0D;  // a script that ran out answers Enter, never hangs
  const Byte code = waiting_.front();
  waiting_.pop_front();
  return code;
}

void FakeConsole::Put(std::string_view bytes) {
  if (fail_status_ != 0) {
    status_ = fail_status_;
    return;
  }
  for (char c : bytes) {
    // Wrapping before the 81st byte, not after the 80th, means a full row followed by LineEnd
    // leaves no empty row between.
    if (column_ >= kColumns) NewRow();  // the screen wraps at its right edge like a PC console
    std::string& row = rows_[static_cast<std::size_t>(row_)];
    // After a column move the row may be too short: writing at index 9 of a 3-byte row first pads
    // it with blanks to 10.
    if (row.size() <= static_cast<std::size_t>(column_)) row.resize(static_cast<std::size_t>(column_) + 1, ' ');
    row[static_cast<std::size_t>(column_)] = c;
    ++column_;
  }
}

void FakeConsole::WriteText(std::string_view cp437) {
  transcript_ += cp437;
  Put(cp437);
}

void FakeConsole::WriteHostText(std::string_view text) {
  // Host text in these tests is ASCII or passes through as it is.
  transcript_ += text;
  Put(text);
}

void FakeConsole::LineEnd() {
  if (fail_status_ != 0) {
    status_ = fail_status_;
    return;
  }
  transcript_ += '\n';
  NewRow();
}

void FakeConsole::NewRow() {
  ++row_;
  column_ = 0;
  if (static_cast<std::size_t>(row_) >= rows_.size()) rows_.emplace_back();
}

void FakeConsole::GotoColumn(int column) {
  if (fail_status_ != 0) {
    status_ = fail_status_;
    return;
  }
  transcript_ += "<COL " + std::to_string(column) + ">";
  // Columns count from 1 outside and from 0 here: 5 becomes 4, while 1, 0 and negatives give the
  // first column.
  column_ = column > 1 ? column - 1 : 0;
}

void FakeConsole::ClearScreen() {
  if (fail_status_ != 0) {
    status_ = fail_status_;
    return;
  }
  transcript_ += "<CLS>";
  // One empty row has to remain, because Put indexes rows_ by row_ without a check.
  rows_.assign(1, std::string());
  row_ = 0;
  column_ = 0;
  ++clears_;
}

std::vector<std::string> FakeConsole::Rows() const {
  std::vector<std::string> rows;
  for (const std::string& row : rows_) {
    const std::size_t end = row.find_last_not_of(' ');
    rows.push_back(end == std::string::npos ? std::string() : row.substr(0, end + 1));
  }
  return rows;
}

std::string FakeConsole::Screen() const {
  std::vector<std::string> rows = Rows();
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string screen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) screen += '\n';
    screen += Cp437ToUtf8(rows[i]);
  }
  return screen;
}

}  // namespace platform::fake
