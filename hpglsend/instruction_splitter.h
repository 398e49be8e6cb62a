// Cuts an HP-GL byte stream into instructions, the units that the sender counts, stops
// between and resumes at. Every byte belongs to exactly one instruction: separators and line
// ends after an instruction belong to it, and so do bytes before the first one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace hpglsend {

enum class InstructionKind : std::uint8_t {
  kHpgl,           // a two-letter mnemonic with its parameters, or a label with its text
  kDeviceControl,  // ESC . and one command character, with parameters up to ':'
  kEscape,         // any other escape sequence (ESC % ..., ESC E), up to its final letter
  kNone,           // separators only, at the very end of the stream
};

struct Instruction {
  InstructionKind kind = InstructionKind::kNone;
  /// Upper-case mnemonic ("PA"), or '.' and the command character of a device-control
  /// sequence (".B").
  std::array<char, 2> name{};
  std::string text;  // every byte of the instruction, as it came
  std::size_t parameters_begin = 0;
  std::size_t parameters_end = 0;
  /// The plotter answers it: an HP-GL output instruction or a device-control request.
  bool expects_answer = false;

  bool Is(std::string_view mnemonic) const {
    return mnemonic.size() == 2 && name[0] == mnemonic[0] && name[1] == mnemonic[1];
  }
  /// The parameter bytes (for a label, its text with the terminator).
  std::string_view Parameters() const {
    return std::string_view(text).substr(parameters_begin, parameters_end - parameters_begin);
  }
};

/// The label terminator after IN and DF.
inline constexpr char kDefaultLabelTerminator = 0x03;

class InstructionSplitter {
 public:
  /// Called with each whole instruction; returns false to stop the splitting.
  using Sink = std::function<bool(const Instruction&)>;

  /// Takes the next bytes. An instruction is whole once the first byte of the next one has
  /// arrived. Returns false when `done` asked to stop; the bytes after that instruction's
  /// end were not taken.
  bool Feed(std::string_view bytes, const Sink& done);
  /// Ends the stream: hands over the last instruction.
  bool Finish(const Sink& done);

 private:
  enum class State : std::uint8_t {
    kBetween,
    kMnemonic,
    kParameters,
    kCharacter,  // the one character argument of DT and SM
    kLabel,
    kUntilSemicolon,
    kEscape,
    kEscapeDot,
    kEscapeParameters,
    kEscapeOther,
  };

  bool Step(char byte, const Sink& done);
  bool Begin(char byte, const Sink& done);
  void NameComplete();
  bool Emit(const Sink& done);

  State state_ = State::kBetween;
  bool has_head_ = false;
  char terminator_ = kDefaultLabelTerminator;
  Instruction current_;
};

}  // namespace hpglsend
