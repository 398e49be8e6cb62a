// Text files with the old runtime's rules: CR LF or CR end a line, Ctrl-Z ends the file,
// number tokens, the end test, reading again from the start, buffered CR LF writes, and an
// I/O status after every operation.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/file_system.h"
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
  void SkipLine();
  /// Reads a reading token: optional sign, digits with at most one point, optional exponent.
  /// At the end of the file the value is 0. A malformed token sets status 106.
  double ReadReal();
  /// Reads an integer token: optional sign, then decimal digits or "$" and hex digits.
  /// The value is not range-checked here; it saturates at the limits of 64 bits.
  std::int64_t ReadInteger();
  /// True when the next character is the end of the file (Ctrl-Z or the physical end).
  bool Eof();
  /// True when the next character is `c`: the line read next begins with it.
  bool NextIs(char c);

  /// The line (from 1) and column (from 1) of the next character to read, for error reports.
  std::uint64_t LineNumber() const { return line_; }
  std::uint64_t ColumnNumber() const { return Offset() - line_start_ + 1; }

  // Writing.

  /// Writes bytes; once the status is not 0, nothing more goes into the file.
  void Write(std::string_view bytes) {
    if (status_ == 0 && writer_ && !empty_pending_ && bytes.size() < kWriteBufferSize - out_len_) {
      std::memcpy(out_.get() + out_len_, bytes.data(), bytes.size());
      out_len_ += bytes.size();
      return;
    }
    WriteSlow(bytes);
  }
  /// Writes bytes and CR LF.
  void WriteLine(std::string_view bytes) {
    if (status_ == 0 && writer_ && !empty_pending_ &&
        bytes.size() + 2 < kWriteBufferSize - out_len_) {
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
  char* LineSpace() {
    return status_ == 0 && writer_ && !empty_pending_ ? out_.get() + out_len_ : nullptr;
  }
  /// Takes the bytes stored from LineSpace() up to `end`. A full block of kWriteBufferSize
  /// bytes is handed to the system; only that can change the status.
  void CommitLine(const char* end) {
    out_len_ = static_cast<std::size_t>(end - out_.get());
    if (out_len_ >= kWriteBufferSize) HandOverBlock();
  }

  bool IsOpenForReading() const { return reader_ != nullptr; }
  bool IsOpenForWriting() const { return writer_ != nullptr; }

 private:
  static constexpr int kEndOfFile = -1;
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

  std::string name_;
  int status_ = 0;

  std::unique_ptr<ReadableFile> reader_;
  std::unique_ptr<char[]> in_;
  std::size_t in_pos_ = 0;
  std::size_t in_len_ = 0;
  bool at_physical_end_ = false;
  bool at_logical_end_ = false;  // Ctrl-Z seen
  std::uint64_t in_base_ = 0;  // file offset of in_[0]
  std::uint64_t line_ = 1;
  std::uint64_t line_start_ = 0;

  std::string token_;  // a token that crosses the end of the read buffer

  std::unique_ptr<WritableFile> writer_;
  std::unique_ptr<char[]> out_;
  std::size_t out_len_ = 0;
  bool empty_pending_ = false;  // an existing file is emptied at the first write
};

/// Takes the file's status and, when it is not 0, ends the program with the runtime error
/// report for `operation` on the file.
void FailIo(TextFile& file, std::string_view operation);

/// Ends the program with the runtime error report when the file's status is not 0.
inline void CheckIo(TextFile& file, std::string_view operation) {
  if (file.Status() != 0) FailIo(file, operation);
}

}  // namespace platform
