// A real terminal emulator (libvterm) that shows a program's output as a terminal would.
#pragma once

#include <string>
#include <vector>

namespace harness {

/// The screen a terminal of `rows` x `columns` shows after receiving `bytes` (UTF-8 with
/// escape sequences). "\n" is taken as the terminal driver passes it on: CR LF. Rows are
/// UTF-8, trailing blanks removed; trailing empty rows are dropped.
std::vector<std::string> RenderOnTerminal(const std::string& bytes, int rows = 60,
                                          int columns = 80);

}  // namespace harness
