// Terminal input bytes to the PC keyboard's key codes: an ordinary key is one code, a cursor
// or function key is 0 followed by its scan code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/numbers.h"

namespace platform {

/// Cursor, editing and function keys: the keys that arrive as 0 and a scan code.
enum class ExtendedKey {
  kUp, kDown, kRight, kLeft, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12
};

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

/// Appends 0 and the PC scan code of `key` held with `modifiers` (Alt wins over Ctrl, Ctrl
/// over Shift, as on the PC keyboard).
void AppendExtendedKey(ExtendedKey key, KeyModifiers modifiers, std::vector<Byte>& codes);

/// Decodes the byte stream of a terminal in raw mode: the escape sequences of xterm, VT220
/// and the Linux console for cursor, editing and function keys (with Shift, Alt and Ctrl),
/// Backspace (0x7F) as 8, and UTF-8 characters as their code page 437 code.
class KeyDecoder {
 public:
  /// Takes one byte; appends the codes of each key it completes to `codes`. The codes of a
  /// key are appended together, never split over two calls.
  void Feed(Byte byte, std::vector<Byte>& codes);
  /// The terminal has gone quiet: a lone Esc becomes the Esc key (27); the start of a
  /// sequence that never finished is dropped.
  void Pause(std::vector<Byte>& codes);
  /// True while the bytes so far may still be the start of a longer sequence.
  bool Pending() const { return !pending_.empty() || discarding_; }

 private:
  void FeedFresh(Byte byte, std::vector<Byte>& codes);
  void FinishCsi(Byte final_byte, std::vector<Byte>& codes);

  std::string pending_;
  std::size_t utf8_length_ = 0;
  bool discarding_ = false;
};

/// The codes of all keys in `bytes`, as typed with a pause after the last byte.
std::vector<Byte> DecodeKeys(std::string_view bytes);

}  // namespace platform
