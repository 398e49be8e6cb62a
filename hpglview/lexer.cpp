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
      EndNumber();
      listener_.OnEnd(false);
      break;
    case State::kText:
    case State::kCharacter:
      listener_.OnEnd(false);
      break;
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
  }
}

void Lexer::Step(unsigned char byte) {
  // Some states end at a byte that belongs to what follows; they hand it on by looping.
  for (;;) {
    switch (state_) {
      case State::kIdle:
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
        if (IsLetter(byte) || byte == kEscapeByte) {
          state_ = State::kIdle;
          listener_.OnEnd(false);
          continue;
        }
        return;  // blank, comma, line end or anything else separates parameters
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
      case State::kEscape:
        if (byte == '.') {
          state_ = State::kEscapeDot;
        } else if (byte == '%') {
          state_ = State::kEscapePercent;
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
        // ESC % [-]digits letter switches printer languages.
        if (IsDigit(byte) || byte == '-' || byte == '+') return;
        state_ = State::kIdle;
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
