// Keys from the terminal in raw mode, joined by the keys of a window while one is open.
#pragma once

#include <deque>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/key_decoder.h"

namespace platform {

/// Reads key presses from a file descriptor (standard input) byte by byte, decoded to PC key
/// codes. At the end of the input (a file or pipe that ends) every second key test finds a
/// key, Ctrl-Z (26), so that nothing waits forever for a key that cannot come and no loop
/// that drops waiting keys runs forever. A terminal that can no longer be read (it hung up)
/// is a lost console and ends the program with runtime error 5 (EIO), never as a key.
class HostTerminalKeys : public KeySource {
 public:
  /// Code of the key that the end of input stands for.
  static constexpr Byte kEndOfInputKey = 0x1A;
  /// How long the rest of an escape sequence may take to arrive before a lone Esc counts.
  static constexpr int kEscapeWaitMs = 25;

  explicit HostTerminalKeys(int fd);

  /// Puts the terminal in raw mode: keys arrive one by one, unechoed, Enter as 13; Ctrl-C
  /// still interrupts and output keeps its line-end processing. The settings come back on
  /// every way out (registered with AtEveryExit). False, changing nothing, when the
  /// descriptor is not a terminal.
  bool EnterRawMode();

  /// Keys of `other` (a window) count as well; nullptr ends that.
  void Join(KeySource* other) { other_ = other; }

  bool KeyPressed() override;
  Byte ReadKey() override;

 private:
  // Takes what has arrived, waiting up to `timeout_ms` (-1: for ever) for the first byte.
  void Gather(int timeout_ms);

  int fd_;
  bool raw_ = false;  // in raw mode: an empty read is a hang-up, not the end of input
  bool ended_ = false;
  bool end_key_ready_ = true;
  KeyDecoder decoder_;
  std::vector<Byte> decoded_;
  std::deque<Byte> codes_;
  KeySource* other_ = nullptr;
};

/// The keys of standard input: the terminal console's own keys, which a program may put in
/// raw mode and join with a window's.
HostTerminalKeys& StandardInputKeys();

/// Puts back the terminal settings that EnterRawMode changed. Async-signal-safe.
void RestoreTerminalMode();

}  // namespace platform
