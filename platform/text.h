// Text of the system: code page 437 bytes, at most 255 of them, and its translation to UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

/// The system's texts hold code page 437 bytes, never more than this many.
inline constexpr std::size_t kMaxTextLength = 255;

/// A text of the system (CP437 bytes).
using Text = std::string;

/// `text` cut to the longest length a Text may have.
Text CutText(std::string_view text);

/// The UTF-8 source literal `utf8` as CP437 bytes, for the system's fixed texts ("Zähle...").
/// Characters that code page 437 lacks become '?'.
Text Cp437(std::string_view utf8);

/// The UTF-8 form of one CP437 byte, from the one code page 437 table. Bytes below 0x80
/// (control bytes included) map to themselves.
std::string_view Cp437CharToUtf8(unsigned char byte);

/// The length of the UTF-8 sequence that `lead` starts: 1 for ASCII, 2 to 4 for the lead
/// byte of a longer character, 0 for a byte that starts none (a continuation byte, 0xC0,
/// 0xC1, 0xF5 and above).
inline std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

/// Outside data (a file's field, a name from the command line) made safe to quote in a
/// message for the terminal: control bytes (below 0x20, 0x7F, and the C1 controls U+0080 to
/// U+009F) and bytes that start no valid UTF-8 character are shown as \xNN; everything
/// else is kept.
std::string EscapeControls(std::string_view text);

/// A whole CP437 text in UTF-8.
std::string Cp437ToUtf8(std::string_view cp437);

}  // namespace platform
