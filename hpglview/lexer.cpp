// The lexer is a byte-driven state machine, so input can arrive in pieces of any size and
// nothing but the number being read is held.
#include "hpglview/lexer.h"

#include <algorithm>

namespace hpglview {
namespace {

constexpr unsigned char kEscapeByte = 0x1B;

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

void Lexer::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    Step(static_cast<unsigned char>(c));
    ++offset_;
  }
}

void Lexer::Finish() {
  switch (state_) {
    case State::kParameters:
    case State::kQuoted:
      EndNumber();  // nothing is being read within a quoted string
      listener_.OnEnd(false);
      break;
    case State::kText:
    case State::kCharacter:
    case State::kEncoded:
      listener_.OnEnd(false);
      break;
    case State::kStopped:
      return;
    default:
      break;
  }
  state_ = State::kIdle;
}

void Lexer::StartParameters(ParameterSyntax syntax) {
  number_active_ = false;
  switch (syntax) {
    case ParameterSyntax::kNumbers:
      state_ = State::kParameters;
      return;
    case ParameterSyntax::kText:
      state_ = State::kText;
      return;
    case ParameterSyntax::kCharacter:
      state_ = State::kCharacter;
      return;
    case ParameterSyntax::kEncoded:
      state_ = State::kEncoded;
      return;
  }
}

void Lexer::Step(unsigned char byte) {
  // Some states end at a byte that belongs to what follows; they hand it on by looping.
  for (;;) {
    switch (state_) {
      case State::kStopped:
        return;
      case State::kIdle:
        if (in_pcl_) {
          if (byte == kEscapeByte) state_ = State::kEscape;
          return;  // PCL text and controls draw nothing here
        }
        if (IsLetter(byte)) {
          first_letter_ = byte;
          state_ = State::kMnemonic;
        } else if (byte == kEscapeByte) {
          state_ = State::kEscape;
        }
        return;
      case State::kMnemonic:
        if (IsLetter(byte)) {
          StartParameters(listener_.OnMnemonic(
              MnemonicCode(static_cast<char>(first_letter_), static_cast<char>(byte)),
              offset_ - 1));
          return;
        }
        state_ = State::kIdle;  // a lone letter is no instruction
        continue;
      case State::kParameters:
        if (IsDigit(byte) || byte == '.' || byte == '+' || byte == '-') {
          NumberByte(byte);
          return;
        }
        EndNumber();
        if (byte == ';') {
          state_ = State::kIdle;
          listener_.OnEnd(false);
          return;
        }
        if (byte == '"') {
          state_ = State::kQuoted;
          return;
        }
        if (IsLetter(byte) || byte == kEscapeByte) {
          state_ = State::kIdle;
          listener_.OnEnd(false);
          continue;
        }
        return;  // blank, comma, line end or anything else separates parameters
      case State::kQuoted:
        // A quoted string (BP's plot name, CO's comment) holds no instructions.
        if (byte == '"') {
          state_ = State::kParameters;
        } else if (byte == kEscapeByte) {
          state_ = State::kParameters;  // an unclosed string ends where PCL resumes
          continue;
        }
        return;
      case State::kCharacter:
        if (byte == ';' || byte == 0 || byte == kEscapeByte) {
          state_ = State::kIdle;  // no character given
          listener_.OnEnd(false);
          if (byte == ';') return;
          continue;
        }
        listener_.OnTextByte(byte);
        state_ = State::kParameters;
        return;
      case State::kText:
        if (byte == terminator_) {
          state_ = State::kIdle;  // a ";" after the terminator is skipped as a separator
          listener_.OnEnd(true);
          return;
        }
        listener_.OnTextByte(byte);
        return;
      case State::kEncoded:
        if (byte == ';' || byte == kEscapeByte) {
          state_ = State::kIdle;
          listener_.OnEnd(true);
          if (byte == ';') return;
          continue;
        }
        listener_.OnTextByte(byte);
        return;
      case State::kEscape:
        if (byte == '.') {
          state_ = State::kEscapeDot;
        } else if (byte == '%') {
          state_ = State::kEscapePercent;
        } else if (byte >= 0x21 && byte <= 0x2F) {
          pcl_parameterized_ = static_cast<char>(byte);
          state_ = State::kPclGroup;
        } else {
          state_ = State::kIdle;  // a two-byte escape such as ESC E
        }
        return;
      case State::kEscapeDot:
        state_ = State::kEscapeParameters;
        return;
      case State::kEscapeParameters:
        // Device control: ESC . letter, then optional numbers separated by ';', ended by ':'.
        if (IsDigit(byte) || byte == ';' || byte == ' ') return;
        state_ = State::kIdle;
        if (byte == ':') return;
        continue;
      case State::kEscapePercent:
        // ESC % [-]digits letter switches printer languages: A to PCL, B to HP-GL/2.
        if (IsDigit(byte) || byte == '-' || byte == '+') return;
        if (byte == 'A') in_pcl_ = true;
        if (byte == 'B') in_pcl_ = false;
        if (byte == 'A' || byte == 'B') pcl_job_ = true;
        state_ = State::kIdle;
        return;
      case State::kPclGroup:
        pcl_group_ = static_cast<char>(byte);
        pcl_value_ = 0;
        pcl_sign_ = 1;
        pcl_scale_ = 0;
        state_ = State::kPclValue;
        return;
      case State::kPclValue:
        // Values and parameters: ESC &l1o2E is ESC &l1O and ESC &l2E.
        if (IsDigit(byte)) {
          if (pcl_scale_ > 0) {
            pcl_scale_ *= 0.1;
            pcl_value_ += (byte - '0') * pcl_scale_;
          } else if (pcl_value_ < 1e12) {
            pcl_value_ = pcl_value_ * 10 + (byte - '0');
          }
          return;
        }
        if (byte == '-' || byte == '+') {
          pcl_sign_ = byte == '-' ? -1 : 1;
          return;
        }
        if (byte == '.') {
          pcl_scale_ = 1;
          return;
        }
        if (byte >= 0x40 && byte <= 0x7E) {
          const char parameter = static_cast<char>(byte >= 0x60 ? byte - 0x20 : byte);
          const double value = pcl_sign_ * pcl_value_;
          listener_.OnPclCommand(pcl_parameterized_, pcl_group_, value, parameter);
          // W (and V) commands carry that many bytes of data.
          const bool has_data = parameter == 'W' || (pcl_parameterized_ == '*' && parameter == 'V');
          pcl_data_left_ = has_data && value > 0 ? static_cast<std::uint64_t>(value) : 0;
          pcl_value_ = 0;
          pcl_sign_ = 1;
          pcl_scale_ = 0;
          if (byte >= 0x60) return;  // lower case: another parameter follows
          state_ = pcl_data_left_ > 0 ? State::kPclData : State::kIdle;
          return;
        }
        state_ = State::kIdle;  // not a PCL command after all
        continue;
      case State::kPclData:
        if (--pcl_data_left_ == 0) state_ = State::kIdle;
        return;
    }
  }
}

void Lexer::NumberByte(unsigned char byte) {
  const bool starts_new =
      !number_active_ || byte == '+' || byte == '-' || (byte == '.' && number_has_point_);
  if (starts_new) {
    // "SI.25.25": a second point starts the second number; a sign always starts one.
    EndNumber();
    number_active_ = true;
    number_has_digits_ = false;
    number_has_point_ = false;
    number_negative_ = byte == '-';
    number_integer_ = 0;
    number_fraction_ = 0;
    number_fraction_scale_ = 1;
    if (byte == '+' || byte == '-') return;
  }
  if (byte == '.') {
    number_has_point_ = true;
    return;
  }
  const double digit = byte - '0';
  number_has_digits_ = true;
  if (number_has_point_) {
    if (number_fraction_scale_ > 1e-12) {
      number_fraction_scale_ *= 0.1;
      number_fraction_ += digit * number_fraction_scale_;
    }
  } else if (number_integer_ < 1e15) {
    number_integer_ = number_integer_ * 10 + digit;
  }
}

void Lexer::EndNumber() {
  if (!number_active_) return;
  number_active_ = false;
  if (!number_has_digits_) return;  // a lone sign or point is no number
  const double magnitude = number_integer_ + number_fraction_;
  listener_.OnNumber(std::clamp(number_negative_ ? -magnitude : magnitude, -kMaxCoordinate,
                                kMaxCoordinate));
}

}  // namespace hpglview
