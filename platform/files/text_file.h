// Text files with the old runtime's rules: CR LF or CR end a line, Ctrl-Z ends the file,
// number tokens, the end test, reading again from the start, buffered CR LF writes, and an
// I/O status after every operation.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/file_system.h"
#include "platform/files/number_line.h"
#include "platform/text.h"

namespace platform {

class TextFile {
 public:
  /// Bytes the writer collects before it hands them to the system.
  static constexpr std::size_t kWriteBufferSize = std::size_t{64} * 1024;
  /// The longest line that may be stored straight into the write buffer (LineSpace).
  static constexpr std::size_t kMaxDirectLine = 512;
  /// Bytes the reader asks the system for at a time.
  static constexpr std::size_t kReadBufferSize = std::size_t{64} * 1024;

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  /// Drops the file without writing out its buffer (the process is ending).
  ~TextFile() = default;

  /// Binds the variable to a file name; the file stays closed.
  void Assign(std::string name);
  const std::string& Name() const { return name_; }

  /// Creates the file for writing. An existing file is emptied at once (Emptying::kNow), or
  /// kept as it was until the first write (Emptying::kLater), so that a run that writes
  /// nothing leaves it untouched.
  void Rewrite(Emptying emptying = Emptying::kNow);
  /// Opens the file for reading from its start (again, when it was open already).
  void Reset();
  /// Writes out the buffer (a writer) and closes the file.
  void Close();

  /// The status of the operations since the last call (0 = all succeeded), and resets it.
  /// A failed operation leaves later ones doing nothing until the status is taken.
  int TakeStatus();
  /// The status without resetting it.
  int Status() const { return status_; }

  // Reading. A text line keeps at most 255 characters; the rest of its line is skipped.

  /// Reads a text line: up to its end or the end of the file, then skips past the line end.
  Text ReadLine();
  /// The same into `line`, reusing its storage.
  void ReadLine(Text& line);
  /// Skips the rest of the current line and its line end.
  void SkipLine() {
    // The common case: the line and its CR LF lie in the buffer. Anything else (a line end
    // at the buffer's end, Ctrl-Z, a CR alone) is left to the careful way.
    if (read_direct_) {
      const char* start = in_ + in_pos_;
      const std::size_t end = in_pos_ + LineRun(start);
      if (end + 1 < in_len_ && in_[end] == kCr && in_[end + 1] == kLf) {
        in_pos_ = end + 2;
        ++line_;
        line_start_ = Offset();
        return;
      }
    }
    SkipLineCarefully();
  }
  /// Reads a reading token: optional sign, digits with at most one point, optional exponent.
  /// At the end of the file the value is 0. A malformed token sets status 106.
  double ReadReal();
  /// Reads tenths.size() reading tokens (1 to 8) at once when they stand on the rest of this
  /// line, each with only blanks or tabs in front, in the form [sign]digits[.digit] with at
  /// most 8 digits before the point: true, and their exact values in tenths (the sign of a
  /// zero is not kept). Otherwise, and when the buffer is still empty, nothing is read: false,
  /// and they are read one by one.
  bool ReadShortDecimals(std::span<std::int32_t> tenths) {
    return ShortDecimalsAtOnce(tenths.size(), tenths.data());
  }
  /// The same for `count` tokens whose values are not wanted (they are checked all the same).
  bool SkipShortDecimals(std::size_t count) { return ShortDecimalsAtOnce(count, nullptr); }
  /// Reads the common numbers line whole when it lies in the buffer: four readings of the
  /// form [-]digits.digit with at most 6 digits before the point, only blanks around them,
  /// and CR LF, which is skipped. True, with their exact values in tenths (the
  /// sign of a zero is not kept). Otherwise nothing is read: false.
  bool ReadFourTenthsLine(std::span<std::int32_t, 4> tenths) {
    return FourTenthsLineAtOnce(tenths.data());
  }
  /// The same when the values are not wanted (the line is checked all the same).
  bool SkipFourTenthsLine() { return FourTenthsLineAtOnce(nullptr); }
  /// Reads a reading token as ReadReal does. A token of the form [sign]digits[.digit] with at
  /// most 8 digits before the point gives true and its exact value in tenths in `tenths`
  /// (the sign of a zero is not kept); any other gives false and its value in `value`.
  bool ReadTenths(std::int32_t& tenths, double& value) {
    if (read_direct_) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(in_);
      const unsigned char* p = bytes + in_pos_;
      while (*p == ' ' || *p == '\t') ++p;
      const bool negative = *p == '-';
      if (negative || *p == '+') ++p;
      const unsigned char* const digits = p;
      std::uint32_t magnitude = 0;
      // The sentinel, a CR, ends the digits at the buffer's end.
      for (unsigned digit; (digit = *p - unsigned{'0'}) < 10; ++p) magnitude = magnitude * 10 + digit;
      const auto count = p - digits;
      bool short_decimal = count != 0 && count <= 8;
      magnitude *= 10;
      if (*p == '.') {
        const unsigned fraction = p[1] - unsigned{'0'};
        short_decimal = short_decimal && fraction < 10;
        magnitude += fraction;
        p += 2;  // at most onto the slack after the sentinel, and then not short
      }
      // The token must end inside the buffer (one cut by its end may go on in the next).
      if (short_decimal && *p <= ' ' && p < bytes + in_len_) {
        const auto magnitude_signed = static_cast<std::int32_t>(magnitude);
        tenths = negative ? -magnitude_signed : magnitude_signed;
        in_pos_ = static_cast<std::size_t>(p - bytes);
        return true;
      }
    }
    value = ReadReal();
    return false;
  }
  /// Reads an integer token: optional sign, then decimal digits or "$" and hex digits.
  /// The value is not range-checked here; it saturates at the limits of 64 bits.
  std::int64_t ReadInteger();
  /// True when the next character is the end of the file (Ctrl-Z or the physical end).
  bool Eof() {
    if (read_direct_ && in_pos_ < in_len_ && in_[in_pos_] != kCtrlZ) return false;
    return EofCarefully();
  }
  /// True when the next character is `c`: the line read next begins with it.
  bool NextIs(char c) {
    if (read_direct_ && in_pos_ < in_len_ && in_[in_pos_] != kCtrlZ) return in_[in_pos_] == c;
    return NextIsCarefully(c);
  }

  /// The line (from 1) and column (from 1) of the next character to read, for error reports.
  std::uint64_t LineNumber() const { return line_; }
  std::uint64_t ColumnNumber() const { return Offset() - line_start_ + 1; }

  // Writing.

  /// Writes bytes; once the status is not 0, nothing more goes into the file.
  void Write(std::string_view bytes) {
    if (direct_ && bytes.size() < kWriteBufferSize - out_len_) {
      std::memcpy(out_.get() + out_len_, bytes.data(), bytes.size());
      out_len_ += bytes.size();
      return;
    }
    WriteSlow(bytes);
  }
  /// Writes bytes and CR LF.
  void WriteLine(std::string_view bytes) {
    if (direct_ && bytes.size() + 2 < kWriteBufferSize - out_len_) {
      char* end = out_.get() + out_len_;
      std::memcpy(end, bytes.data(), bytes.size());
      end[bytes.size()] = '\r';
      end[bytes.size() + 1] = '\n';
      out_len_ += bytes.size() + 2;
      return;
    }
    WriteLineSlow(bytes);
  }

  /// Where a line of at most kMaxDirectLine bytes (its CR LF included) may be stored straight
  /// into the write buffer; null when the file cannot take it so (not open for writing, a
  /// failed status, not yet emptied): then Write it. End it with CommitLine.
  char* LineSpace() { return direct_ ? out_.get() + out_len_ : nullptr; }
  /// Takes the bytes stored from LineSpace() up to `end`, and returns where the next line may
  /// be stored. A full block of kWriteBufferSize bytes is handed to the system; only that can
  /// change the status, and when it does the result is null.
  char* CommitLine(char* end) {
    out_len_ = static_cast<std::size_t>(end - out_.get());
    if (out_len_ < kWriteBufferSize) return end;
    HandOverBlock();
    return LineSpace();
  }
  /// The end of the block that lines stored from LineSpace() fill: the line that reaches it
  /// makes its CommitLine hand the block over. Lines may run past it into the buffer's slack.
  char* BlockEnd() { return out_.get() + kWriteBufferSize; }

  bool IsOpenForReading() const { return reader_ != nullptr; }
  bool IsOpenForWriting() const { return writer_ != nullptr; }

 private:
  static constexpr int kEndOfFile = -1;
  static constexpr char kCtrlZ = 0x1A;
  static constexpr char kCr = '\r';
  static constexpr char kLf = '\n';
  // Stands after the last byte read, so scans for a token's or a line's end need no test of
  // the buffer's end: it ends a token (it is below the blank) and a line (it is a CR).
  static constexpr char kSentinel = kCr;
  // Bytes a line scan looks at in one step.
  static constexpr std::size_t kScanWidth = 16;
  // Room after the sentinel for the loads of a line scan and of a numbers line, and before
  // the buffer for the loads of a numbers line's readings.
  static constexpr std::size_t kReadSlack = std::max(kScanWidth, number_line::kWindow);
  static constexpr std::size_t kReadHeadroom = number_line::kHeadroom;

  // The bytes from `start` up to the next CR or Ctrl-Z; the sentinel makes sure there is one.
  static std::size_t LineRun(const char* start) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(kCr);
    const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
    for (std::size_t at = 0;; at += kScanWidth) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + at));
      const auto hits = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, ctrl_z))));
      if (hits != 0) return at + static_cast<std::size_t>(std::countr_zero(hits));
    }
#else
    std::size_t run = 0;
    while (start[run] != kCr && start[run] != kCtrlZ) ++run;
    return run;
#endif
  }

  bool ShortDecimalsAtOnce(std::size_t count, std::int32_t* tenths) {
    if (!read_direct_) return false;  // an empty buffer fails below: in_len_ - in_pos_ is 0
    const auto* bytes = reinterpret_cast<const unsigned char*>(in_) + in_pos_;
    // The sentinel ends the scans at the buffer's end.
    const std::size_t end = number_line::ShortDecimals(bytes, in_len_ - in_pos_, count, tenths);
    in_pos_ += end;
    return end != 0;
  }
  [[gnu::always_inline]] bool FourTenthsLineAtOnce(std::int32_t* tenths) {
    if (!read_direct_) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(in_) + in_pos_;
    const std::size_t end = number_line::FourTenthsLine(bytes, in_len_ - in_pos_, shape_, tenths);
    if (end == 0) return false;
    in_pos_ += end;
    ++line_;
    line_start_ = Offset();
    return true;
  }
  void SkipLineCarefully();
  bool EofCarefully();
  bool NextIsCarefully(char c);
  /// Tokens longer than this are not numbers of any form the readers accept.
  static constexpr std::size_t kMaxTokenLength = 4096;
  int Peek();
  void Advance() { ++in_pos_; }
  bool Refill();
  bool ReadableOrFail();
  void ConsumeLineEnd();
  std::string_view ReadToken(bool& too_long);
  std::uint64_t Offset() const { return in_base_ + in_pos_; }
  void FlushBuffer();
  void HandOverBlock();
  bool WritableOrFail();
  void WriteSlow(std::string_view bytes);
  void WriteLineSlow(std::string_view bytes);
  void SetStatus(int status);
  // Whether bytes may go straight into the write buffer (status 0, open for writing, emptied),
  // and whether the reader may look straight into its buffer (status 0, open for reading, no
  // Ctrl-Z met).
  void UpdateDirect() {
    direct_ = status_ == 0 && writer_ && !empty_pending_;
    read_direct_ = status_ == 0 && reader_ && !at_logical_end_;
  }

  std::string name_;
  int status_ = 0;

  std::unique_ptr<ReadableFile> reader_;
  std::unique_ptr<char[]> in_storage_;
  char* in_ = nullptr;  // the buffer in in_storage_, after kReadHeadroom bytes
  std::size_t in_pos_ = 0;
  std::size_t in_len_ = 0;
  bool at_physical_end_ = false;
  bool at_logical_end_ = false;  // Ctrl-Z seen
  bool read_direct_ = false;     // as UpdateDirect says
  std::uint64_t in_base_ = 0;  // file offset of in_[0]
  std::uint64_t line_ = 1;
  std::uint64_t line_start_ = 0;

  std::string token_;  // a token that crosses the end of the read buffer
  number_line::LineShape shape_;  // of the last numbers line read whole

  std::unique_ptr<WritableFile> writer_;
  std::unique_ptr<char[]> out_;
  std::size_t out_len_ = 0;
  bool empty_pending_ = false;  // an existing file is emptied at the first write
  bool direct_ = false;         // as UpdateDirect says
};

/// Takes the file's status and, when it is not 0, ends the program with the runtime error
/// report for `operation` on the file.
void FailIo(TextFile& file, std::string_view operation);

/// Ends the program with the runtime error report when the file's status is not 0.
inline void CheckIo(TextFile& file, std::string_view operation) {
  if (file.Status() != 0) FailIo(file, operation);
}

}  // namespace platform
