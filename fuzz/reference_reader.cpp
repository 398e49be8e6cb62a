// The plain reading of the text-file rules.
#include "fuzz/reference_reader.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace fuzz {
namespace {

// The two free functions judge the form and value of one token; the ReferenceReader methods cut
// lines and tokens out of bytes_ through Peek, the one place that notices the end or the medium's
// failure. The first error stays in status_ and makes later reads return empty or zero values
// until TakeStatus fetches and clears it.
constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kMaxToken = 4096;
constexpr int kInvalidNumericFormat = 106;

bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ReferenceRealToken(std::string_view token, double& value) {
  // [+-]? ( digits [.] digits* | . digits ) ( [eE] [+-]? digits )?
  std::size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  std::size_t before = 0;
  while (i < token.size() && Digit(token[i])) ++i, ++before;
  std::size_t after = 0;
  if (i < token.size() && token[i] == '.') {
    ++i;
    while (i < token.size() && Digit(token[i])) ++i, ++after;
  }
  // Digits on one side of the point are enough: "5." and ".5" pass, "." and "+" do not.
  if (before + after == 0) return false;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < token.size() && Digit(token[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  if (i != token.size()) return false;
  // strtod needs a terminating null, which a view does not promise. The form check above has
  // already kept out what strtod would also take, such as "inf", hex or leading blanks.
  const std::string copy(token);
  const double parsed = std::strtod(copy.c_str(), nullptr);
  // "1e999" is refused here and value stays unchanged; a number too small for a double is accepted
  // as strtod rounds it.
  if (std::isinf(parsed)) return false;
  value = parsed;
  return true;
}

bool ReferenceIntegerToken(std::string_view token, std::int64_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  unsigned base = 10;
  if (i < token.size() && token[i] == '$') {
    base = 16;
    ++i;
  }
  // Refuses an empty token, a bare sign and a bare "$".
  if (i == token.size()) return false;
  // Exact value in a wide type, clamped afterwards: no shortcut shared with the real parser.
  constexpr unsigned __int128 kMax = std::numeric_limits<std::int64_t>::max();
  unsigned __int128 magnitude = 0;
  for (; i < token.size(); ++i) {
    const char c = token[i];
    unsigned digit = 0;
    if (Digit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    magnitude = magnitude * base + digit;
    // Holding the magnitude just above the limit keeps the product within 128 bits however long
    // the token is, and still marks it as too large.
    if (magnitude > kMax) magnitude = kMax + 1;
  }
  if (magnitude > kMax) magnitude = kMax;
  const auto clamped = static_cast<std::int64_t>(magnitude);
  value = negative ? -clamped : clamped;
  return true;
}

void ReferenceReader::Reset() {
  // A pending error must be taken with TakeStatus first; until then the position stays where it
  // was.
  if (status_ != 0) return;
  pos_ = 0;
  ended_ = false;
  line_ = 1;
  line_start_ = 0;
}

int ReferenceReader::Peek() {
  if (ended_) return kEnd;
  // Tested before the physical end, so a failure set exactly at the size of the bytes is reported
  // as an error, not as a normal end.
  if (pos_ >= read_error_at_) {
    SetStatus(read_error_);
    ended_ = true;
    return kEnd;
  }
  if (pos_ >= bytes_.size() || bytes_[pos_] == 0x1A) {
    ended_ = true;
    return kEnd;
  }
  // Without the unsigned cast, byte 0xFF could become -1 and pass for kEnd.
  return static_cast<unsigned char>(bytes_[pos_]);
}

void ReferenceReader::ConsumeLineEnd() {
  ++pos_;
  ++line_;
  line_start_ = pos_;
  // CR LF counts as one line end. A lone LF never gets here and is an ordinary character to
  // ReadLine.
  if (Peek() == '\n') {
    ++pos_;
    line_start_ = pos_;
  }
}

std::string ReferenceReader::ReadLine() {
  std::string line;
  if (status_ != 0) return line;
  for (int c = Peek(); c != kEnd; c = Peek()) {
    if (c == '\r') {
      ConsumeLineEnd();
      break;
    }
    // Characters beyond kMaxLine are dropped but still consumed, so the next read starts on the
    // next line.
    if (line.size() < kMaxLine) line += static_cast<char>(c);
    ++pos_;
  }
  return line;
}

void ReferenceReader::SkipLine() {
  if (status_ != 0) return;
  for (int c = Peek(); c != kEnd; c = Peek()) {
    if (c == '\r') {
      ConsumeLineEnd();
      return;
    }
    ++pos_;
  }
}

std::string ReferenceReader::ReadToken(bool& too_long) {
  too_long = false;
  std::string token;
  for (int c = Peek(); c != kEnd && c <= ' '; c = Peek()) {
    if (c == '\r') {
      ConsumeLineEnd();
    } else {
      ++pos_;
    }
  }
  // The blank or CR after the token is left unread, so a following ReadLine or SkipLine still
  // finds this line's end.
  for (int c = Peek(); c != kEnd && c > ' '; c = Peek()) {
    if (token.size() < kMaxToken) {
      token += static_cast<char>(c);
    } else {
      too_long = true;
    }
    ++pos_;
  }
  return token;
}

double ReferenceReader::ReadReal() {
  if (status_ != 0) return 0.0;
  bool too_long = false;
  const std::string token = ReadToken(too_long);
  // ReadToken may have met the medium's failure, and a token cut short by it must not be parsed.
  // No token before the end gives 0 without an error.
  if (status_ != 0 || token.empty()) return 0.0;
  double value = 0.0;
  if (too_long || !ReferenceRealToken(token, value)) {
    SetStatus(kInvalidNumericFormat);
    return 0.0;
  }
  return value;
}

std::int64_t ReferenceReader::ReadInteger() {
  if (status_ != 0) return 0;
  bool too_long = false;
  const std::string token = ReadToken(too_long);
  if (status_ != 0 || token.empty()) return 0;
  std::int64_t value = 0;
  if (too_long || !ReferenceIntegerToken(token, value)) {
    SetStatus(kInvalidNumericFormat);
    return 0;
  }
  return value;
}

bool ReferenceReader::Eof() {
  // A pending error counts as the end, so loops that run until Eof stop.
  if (status_ != 0) return true;
  return Peek() == kEnd;
}

int ReferenceReader::TakeStatus() {
  const int status = status_;
  status_ = 0;
  return status;
}

}  // namespace fuzz
