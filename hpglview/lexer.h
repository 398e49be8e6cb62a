// The lexical side of HP-GL: splits a byte stream into instructions (a two-letter mnemonic,
// its parameters and its end) without knowing what any instruction means. How the parameters
// of an instruction are read is asked of the listener when its mnemonic arrives.
#pragma once

#include <cstdint>
#include <string_view>

namespace hpglview {

/// Two letters as a number 0..675 ("AA" is 0, "ZZ" 675); either case.
constexpr int MnemonicCode(char a, char b) {
  const auto upper = [](char c) { return c >= 'a' ? c - ('a' - 'A') : c; };
  return (upper(a) - 'A') * 26 + (upper(b) - 'A');
}
inline constexpr int kMnemonicCount = 26 * 26;

/// Numbers are clamped to this magnitude, so any input stays finite.
inline constexpr double kMaxCoordinate = 1073741823.0;

/// How the parameters after a mnemonic are read.
enum class ParameterSyntax : std::uint8_t {
  kNumbers,    // numbers up to ";", the next mnemonic or an escape; quoted strings between
               // them are passed over
  kText,       // bytes up to the label terminator (LB and its kin)
  kCharacter,  // one character (";" for none), then numbers (DT)
  kEncoded,    // bytes up to ";" (PE's polyline encoding)
};

/// Receives the instructions as they are read.
class LexerListener {
 public:
  virtual ~LexerListener() = default;
  /// A mnemonic, and the offset of its first letter in the input; says how its parameters read.
  virtual ParameterSyntax OnMnemonic(int code, std::uint64_t offset) = 0;
  /// One number, finite and within +-kMaxCoordinate.
  virtual void OnNumber(double value) = 0;
  /// One byte of text, or the character of a kCharacter instruction.
  virtual void OnTextByte(unsigned char byte) = 0;
  /// The instruction has ended. `at_terminator`: its text ended at the label terminator
  /// rather than with the input.
  virtual void OnEnd(bool at_terminator) = 0;
  /// A PCL command around or between HP-GL/2 parts, such as ESC &l1O: the parameterized
  /// character ('&'), the group character ('l'), the value and the parameter character
  /// ('O', as upper case).
  virtual void OnPclCommand(char parameterized, char group, double value, char parameter) = 0;
};

/// Reads HP-GL as it streams in. Feed the bytes in pieces of any size, then call Finish once.
/// Between instructions, separators, line ends and stray bytes are skipped, and so are the
/// device control and language switch escapes (ESC . ..., ESC % ...). PCL wrappers are
/// skipped too: after ESC %#A (back to PCL) everything up to ESC %#B (HP-GL/2 again) but
/// PCL commands, whose data bytes (ESC *b#W ...) are passed over.
class Lexer {
 public:
  explicit Lexer(LexerListener& listener) : listener_(listener) {}

  void Feed(std::string_view bytes);
  /// Ends the input: ends a pending instruction.
  void Finish();

  /// Between instructions: the next byte may start one.
  bool Idle() const { return state_ == State::kIdle; }
  /// Passes over bytes between instructions that the caller has read itself.
  void Skip(std::size_t bytes) { offset_ += bytes; }
  /// The bytes of the input read so far, those passed over included.
  std::uint64_t Offset() const { return offset_; }
  /// Reads no more: what is fed after it, or is left of the bytes being fed, is passed
  /// over, and Finish ends nothing. The listener may call it from any of its calls.
  void Stop() { state_ = State::kStopped; }

  /// Whether the input switched between PCL and HP-GL/2 (ESC %#A, ESC %#B): it is a
  /// printer's job, whose page PCL sets.
  bool InPclJob() const { return pcl_job_; }

  /// The byte that ends label text (ETX until changed).
  unsigned char terminator() const { return terminator_; }
  void SetTerminator(unsigned char byte) { terminator_ = byte; }

 private:
  enum class State : std::uint8_t {
    kIdle,
    kMnemonic,
    kParameters,
    kQuoted,
    kCharacter,
    kText,
    kEscape,
    kEscapeDot,
    kEscapeParameters,
    kEscapePercent,
    kEncoded,
    kPclGroup,
    kPclValue,
    kPclData,
    kStopped
  };

  void Step(unsigned char byte);
  void StartParameters(ParameterSyntax syntax);
  void NumberByte(unsigned char byte);
  void EndNumber();

  LexerListener& listener_;
  State state_ = State::kIdle;
  std::uint64_t offset_ = 0;
  unsigned char first_letter_ = 0;
  unsigned char terminator_ = 0x03;
  bool in_pcl_ = false;  // between ESC %#A and ESC %#B
  bool pcl_job_ = false;
  char pcl_parameterized_ = 0, pcl_group_ = 0;
  double pcl_value_ = 0, pcl_sign_ = 1, pcl_scale_ = 0;
  std::uint64_t pcl_data_left_ = 0;

  bool number_active_ = false;
  bool number_has_digits_ = false;
  bool number_has_point_ = false;
  bool number_negative_ = false;
  double number_integer_ = 0;
  double number_fraction_ = 0;
  double number_fraction_scale_ = 1;
};

}  // namespace hpglview
