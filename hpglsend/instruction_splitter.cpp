// The instruction splitter: a byte state machine over the grammar the plotter reads.
#include "hpglsend/instruction_splitter.h"

namespace hpglsend {
namespace {

constexpr char kEsc = 0x1b;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Device-control commands with parameters, ended by ':'.
bool TakesParameters(char command) {
  return command == '@' || command == 'H' || command == 'I' || command == 'M' ||
         command == 'N' || command == 'T';
}

// Device-control commands the plotter answers: identification, buffer space, error,
// buffer size, status, configuration.
bool IsDeviceRequest(char command) {
  return command == 'A' || command == 'B' || command == 'E' || command == 'L' ||
         command == 'O' || command == 'S';
}

}  // namespace

bool InstructionSplitter::Feed(std::string_view bytes, const Sink& done) {
  for (const char byte : bytes) {
    // Stopping leaves the byte that began the next instruction untaken, so a caller that goes on
    // must feed it again.
    if (!Step(byte, done)) return false;
  }
  return true;
}

bool InstructionSplitter::Finish(const Sink& done) {
  if (current_.text.empty()) return true;
  // A lone letter at the end of the stream has not had its name completed yet.
  if (state_ == State::kMnemonic) NameComplete();
  if (current_.parameters_end < current_.parameters_begin) {
    current_.parameters_end = current_.text.size();
  }
  const bool go_on = Emit(done);
  state_ = State::kBetween;
  return go_on;
}

// Starts a new instruction with `byte`, handing over the one before it if it has a head.
bool InstructionSplitter::Begin(char byte, const Sink& done) {
  // Without a head, the text holds at most separators from before the first instruction. They stay
  // and become its beginning: "\r\nIN;" is one instruction.
  if (has_head_ && !Emit(done)) return false;
  has_head_ = true;
  current_.text += byte;
  if (byte == kEsc) {
    current_.kind = InstructionKind::kEscape;
    state_ = State::kEscape;
  } else {
    current_.kind = InstructionKind::kHpgl;
    current_.name = {Upper(byte), ' '};
    state_ = State::kMnemonic;
  }
  return true;
}

bool InstructionSplitter::Emit(const Sink& done) {
  if (current_.parameters_end < current_.parameters_begin) {
    current_.parameters_end = current_.text.size();
  }
  // The sink gets a reference to current_, which is cleared right after the call, so it must copy
  // what it wants to keep. The clearing also happens when the sink asks to stop.
  const bool go_on = done(current_);
  current_.text.clear();
  current_.kind = InstructionKind::kNone;
  current_.name = {};
  current_.parameters_begin = current_.parameters_end = 0;
  current_.expects_answer = false;
  has_head_ = false;
  return go_on;
}

void InstructionSplitter::NameComplete() {
  current_.parameters_begin = current_.text.size();
  // An end before the beginning marks parameters that are still open. Emit and Finish then set the
  // end to the end of the text, as for a label cut off before its terminator.
  current_.parameters_end = 0;
  current_.expects_answer = current_.name[0] == 'O';
  if (current_.Is("IN") || current_.Is("DF")) terminator_ = kDefaultLabelTerminator;
  if (current_.Is("LB") || current_.Is("WD") || current_.Is("BL")) {
    state_ = State::kLabel;
  } else if (current_.Is("DT") || current_.Is("SM")) {
    state_ = State::kCharacter;
  } else if (current_.Is("PE")) {
    state_ = State::kUntilSemicolon;  // encoded polylines use letters as data
  } else {
    state_ = State::kParameters;
  }
}

bool InstructionSplitter::Step(char byte, const Sink& done) {
  switch (state_) {
    case State::kBetween:
      if (IsLetter(byte) || byte == kEsc) return Begin(byte, done);
      current_.text += byte;
      return true;

    case State::kMnemonic:
      if (IsLetter(byte)) {
        current_.text += byte;
        current_.name[1] = Upper(byte);
        NameComplete();
        return true;
      }
      // A lone letter: kept as a one-letter instruction, the byte read as its parameters.
      NameComplete();
      return Step(byte, done);

    case State::kParameters:
      if (IsLetter(byte) || byte == kEsc) {
        // Set before Begin, which hands the instruction over. In "PA10,10PD;" the second P ends PA
        // with the parameters 10,10, no semicolon needed.
        current_.parameters_end = current_.text.size();
        return Begin(byte, done);
      }
      if (byte == ';') {
        current_.parameters_end = current_.text.size();
        state_ = State::kBetween;
      }
      current_.text += byte;
      return true;

    case State::kCharacter:
      // The character is data whatever it is: in "DTA" the A becomes the terminator and does not
      // start an instruction.
      current_.text += byte;
      if (byte == ';') {
        // "DT;" puts the default terminator back; "SM;" ends symbol mode.
        if (current_.Is("DT")) terminator_ = kDefaultLabelTerminator;
        current_.parameters_end = current_.text.size() - 1;
        state_ = State::kBetween;
      } else {
        if (current_.Is("DT")) terminator_ = byte;
        state_ = State::kParameters;
      }
      return true;

    case State::kLabel:
      current_.text += byte;
      if (byte == terminator_) {
        // Taken after the terminator was added, so a label's parameters include it, while the
        // other instructions leave their semicolon out.
        current_.parameters_end = current_.text.size();
        state_ = State::kBetween;
      }
      return true;

    case State::kUntilSemicolon:
      current_.text += byte;
      if (byte == ';') {
        current_.parameters_end = current_.text.size() - 1;
        state_ = State::kBetween;
      }
      return true;

    case State::kEscape:
      current_.text += byte;
      if (byte == '.') {
        state_ = State::kEscapeDot;
      } else {
        // A byte from '@' to 'Z' ends the sequence, so ESC E is complete here. ESC %1A goes on
        // through kEscapeOther until the A; lower-case letters do not end it.
        state_ = (byte >= '@' && byte <= 'Z') ? State::kBetween : State::kEscapeOther;
      }
      return true;

    case State::kEscapeDot:
      current_.text += byte;
      current_.kind = InstructionKind::kDeviceControl;
      current_.name = {'.', byte};
      current_.expects_answer = IsDeviceRequest(byte);
      current_.parameters_begin = current_.text.size();
      state_ = TakesParameters(byte) ? State::kEscapeParameters : State::kBetween;
      return true;

    case State::kEscapeParameters:
      if ((byte >= '0' && byte <= '9') || byte == ';' || byte == ' ') {
        current_.text += byte;
        return true;
      }
      current_.parameters_end = current_.text.size();
      // The state must change before the Step below, which would otherwise come back to this case
      // without end. A ':' still belongs to the sequence; any other byte is read as if it came
      // between instructions, so a letter starts the next one.
      state_ = State::kBetween;
      if (byte == ':') {
        current_.text += byte;
        return true;
      }
      return Step(byte, done);

    case State::kEscapeOther:
      current_.text += byte;
      if (byte >= '@' && byte <= 'Z') state_ = State::kBetween;
      return true;
  }
  return true;
}

}  // namespace hpglsend
