// A program's terminal output as libvterm shows it.
#include "testing/terminal_screen.h"

#include <vterm.h>

#include <cstdint>

namespace harness {
namespace {

// Appends one code point as one to four bytes: the first byte tells the length and holds the top
// bits, each further byte holds six more. U+20AC takes the third branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::vector<std::string> RenderOnTerminal(const std::string& bytes, int rows, int columns) {
  VTerm* vt = vterm_new(rows, columns);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  std::string cooked;
  cooked.reserve(bytes.size() + bytes.size() / 16);
  for (char c : bytes) {
    // A bare line feed would move the cursor down without returning it to column 0, so each line
    // would start where the one before ended.
    if (c == '\n') cooked += '\r';
    cooked += c;
  }
  vterm_input_write(vt, cooked.data(), cooked.size());
  std::vector<std::string> lines;
  for (int row = 0; row < rows; ++row) {
    std::string line;
    for (int column = 0; column < columns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
      // A cell with no character still takes its column; the blank keeps the text to its right in
      // place.
      if (cell.chars[0] == 0) {
        line += ' ';
      } else {
        // A cell may hold a base character followed by combining ones; the list ends at the first
        // 0 or when the array is full.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
          AppendUtf8(line, cell.chars[i]);
        }
      }
    }
    // Blanks the program printed at the end of a row go too, as they look the same as untouched
    // cells.
    const std::size_t end = line.find_last_not_of(' ');
    lines.push_back(end == std::string::npos ? std::string() : line.substr(0, end + 1));
  }
  // The rows are copied into `lines` by now, so the terminal and the screen it owns can go.
  vterm_free(vt);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace harness
