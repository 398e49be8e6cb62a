// A second, deliberately plain reading of the text-file rules over the whole file in memory:
// no buffers, no refills, one character at a time. The fuzz targets compare the real reader
// with it step by step, so a fault at a buffer or chunk boundary shows as a difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

/// A reading token: optional sign, digits with at most one point (at least one digit), optional
/// exponent. False for any other form and for values beyond a double; otherwise the value.
bool ReferenceRealToken(std::string_view token, double& value);

/// An integer token: optional sign, then decimal digits or "$" and hex digits; saturates at the
/// limits of 64 bits.
bool ReferenceIntegerToken(std::string_view token, std::int64_t& value);

/// The reader's rules over `bytes`. `read_error_at` is the offset from which the medium fails
/// with `read_error` (SIZE_MAX: never).
class ReferenceReader {
 public:
  ReferenceReader(std::string bytes, std::size_t read_error_at, int read_error)
      : bytes_(std::move(bytes)), read_error_at_(read_error_at), read_error_(read_error) {}

  void Reset();
  std::string ReadLine();
  void SkipLine();
  double ReadReal();
  std::int64_t ReadInteger();
  bool Eof();
  int TakeStatus();
  std::uint64_t LineNumber() const { return line_; }
  std::uint64_t ColumnNumber() const { return pos_ - line_start_ + 1; }

 private:
  static constexpr int kEnd = -1;
  int Peek();
  void ConsumeLineEnd();
  std::string ReadToken(bool& too_long);
  void SetStatus(int status) {
    if (status_ == 0) status_ = status;
  }

  std::string bytes_;
  std::size_t read_error_at_;
  int read_error_;
  std::size_t pos_ = 0;
  bool ended_ = false;  // Ctrl-Z seen, the physical end met, or the medium failed
  int status_ = 0;
  std::uint64_t line_ = 1;
  std::uint64_t line_start_ = 0;
};

}  // namespace fuzz
