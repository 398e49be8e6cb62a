// Text files with the old runtime's reading and writing rules.
#include "platform/files/text_file.h"

#include <bit>
#include <cstring>
#include <string>

#include "platform/files/number_token.h"
#include "platform/runtime.h"

namespace platform {

void TextFile::Assign(std::string name) { name_ = std::move(name); }

void TextFile::SetStatus(int status) {
  if (status_ == 0) status_ = status;
  UpdateDirect();
}

int TextFile::TakeStatus() {
  const int status = status_;
  status_ = 0;
  UpdateDirect();
  return status;
}

void TextFile::Rewrite(Emptying emptying) {
  if (status_ != 0) return;
  reader_.reset();
  writer_.reset();
  out_len_ = 0;
  empty_pending_ = false;
  UpdateDirect();
  std::unique_ptr<WritableFile> file;
  const int error = Files().Create(name_, file, emptying);
  if (error != 0) {
    SetStatus(error);
    return;
  }
  writer_ = std::move(file);
  empty_pending_ = emptying == Emptying::kLater;
  if (!out_) out_ = std::make_unique<char[]>(kWriteBufferSize + kMaxDirectLine);
  UpdateDirect();
}

void TextFile::Reset() {
  if (status_ != 0) return;
  reader_.reset();
  writer_.reset();
  UpdateDirect();
  in_pos_ = in_len_ = 0;
  in_base_ = 0;
  line_ = 1;
  line_start_ = 0;
  at_physical_end_ = false;
  at_logical_end_ = false;
  UpdateDirect();
  std::unique_ptr<ReadableFile> file;
  const int error = Files().Open(name_, file);
  if (error != 0) {
    SetStatus(error);
    return;
  }
  reader_ = std::move(file);
  UpdateDirect();
  // Zeroed, with the sentinel's byte and room for the loads before and beyond it.
  if (!in_) {
    in_storage_ = std::make_unique<char[]>(kReadHeadroom + kReadBufferSize + 1 + kReadSlack);
    in_ = in_storage_.get() + kReadHeadroom;
  }
  in_[0] = kSentinel;
}

void TextFile::Close() {
  if (status_ != 0) return;
  if (writer_) {
    FlushBuffer();
    const int error = writer_->Close();
    writer_.reset();
    UpdateDirect();
    if (error != 0) SetStatus(error);
    return;
  }
  if (reader_) {
    reader_.reset();
    UpdateDirect();
    return;
  }
  SetStatus(kFileNotOpen);
}

// ---- reading ----

bool TextFile::Refill() {
  if (at_physical_end_ || status_ != 0) return false;
  in_base_ += in_len_;
  in_pos_ = 0;
  in_len_ = 0;
  in_[0] = kSentinel;
  const long got = reader_->Read(in_, kReadBufferSize);
  if (got < 0) {
    SetStatus(static_cast<int>(-got));
    at_physical_end_ = true;
    return false;
  }
  if (got == 0) {
    at_physical_end_ = true;
    return false;
  }
  in_len_ = static_cast<std::size_t>(got);
  in_[in_len_] = kSentinel;
  return true;
}

int TextFile::Peek() {
  if (at_logical_end_) return kEndOfFile;
  if (in_pos_ == in_len_ && !Refill()) return kEndOfFile;
  const char c = in_[in_pos_];
  if (c == kCtrlZ) {
    // Ctrl-Z ends the file; nothing after it is ever read.
    at_logical_end_ = true;
    UpdateDirect();
    return kEndOfFile;
  }
  return static_cast<unsigned char>(c);
}

bool TextFile::ReadableOrFail() {
  if (status_ != 0) return false;
  if (!reader_) {
    SetStatus(kFileNotOpenForInput);
    return false;
  }
  return true;
}

void TextFile::ConsumeLineEnd() {
  // At a CR: take it, and the LF that may follow it. A lone LF is an ordinary character.
  Advance();
  ++line_;
  line_start_ = Offset();
  if (Peek() == kLf) {
    Advance();
    line_start_ = Offset();
  }
}

Text TextFile::ReadLine() {
  Text line;
  ReadLine(line);
  return line;
}

void TextFile::ReadLine(Text& line) {
  line.clear();
  if (!ReadableOrFail()) return;
  for (;;) {
    if (in_pos_ == in_len_ && Peek() == kEndOfFile) return;
    if (at_logical_end_) return;
    // Scan the buffered run up to the next CR or Ctrl-Z in one go.
    const char* start = in_ + in_pos_;
    const std::size_t run = LineRun(start);
    if (line.size() < kMaxTextLength) {
      line.append(start, std::min(run, kMaxTextLength - line.size()));
    }
    in_pos_ += run;
    if (in_pos_ == in_len_) continue;
    if (Peek() == kEndOfFile) return;  // Ctrl-Z
    ConsumeLineEnd();
    return;
  }
}

void TextFile::SkipLineCarefully() {
  if (!ReadableOrFail()) return;
  for (;;) {
    const int c = Peek();
    if (c == kEndOfFile) return;
    if (c == kCr) {
      ConsumeLineEnd();
      return;
    }
    // Up to the next CR or Ctrl-Z; the sentinel stops the scan at the buffer's end.
    in_pos_ += LineRun(in_ + in_pos_);
  }
}

std::string_view TextFile::ReadToken(bool& too_long) {
  too_long = false;
  // Skip everything up to and including the blank: blanks, tabs, line ends, control bytes.
  // Blanks and tabs inside the buffer go quickly; the sentinel stops them at its end.
  while (in_[in_pos_] == ' ' || in_[in_pos_] == '\t') ++in_pos_;
  for (;;) {
    const int c = Peek();
    if (c == kEndOfFile) return {};
    if (c > ' ') break;
    if (c == kCr) {
      ConsumeLineEnd();
    } else {
      Advance();
    }
  }
  // The token runs to the next byte at or below the blank (Ctrl-Z among them). Most tokens
  // lie within the buffer and are read in place; one that crosses its end is collected.
  token_.clear();
  for (;;) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(in_);
    const std::size_t start = in_pos_;
    while (bytes[in_pos_] > ' ') ++in_pos_;  // the sentinel stops it
    const std::string_view run(in_ + start, in_pos_ - start);
    if (in_pos_ < in_len_ && token_.empty()) {
      too_long = run.size() > kMaxTokenLength;
      return run;
    }
    if (token_.size() + run.size() <= kMaxTokenLength) {
      token_.append(run);
    } else {
      too_long = true;
    }
    if (in_pos_ < in_len_ || !Refill()) return token_;
  }
}

double TextFile::ReadReal() {
  if (read_direct_) {
    // The common case first: blanks, then a short decimal that ends inside the buffer (the
    // sentinel stops both scans). Anything else starts again the careful way.
    const auto* bytes = reinterpret_cast<const unsigned char*>(in_);
    std::size_t start = in_pos_;
    while (bytes[start] == ' ' || bytes[start] == '\t') ++start;
    std::size_t end = start;
    while (bytes[end] > ' ') ++end;
    double value = 0.0;
    if (end > start && end < in_len_ &&
        ParseShortDecimal(std::string_view(in_ + start, end - start), value)) {
      in_pos_ = end;
      return value;
    }
  }
  if (!ReadableOrFail()) return 0.0;
  bool too_long = false;
  const std::string_view token = ReadToken(too_long);
  if (status_ != 0) return 0.0;
  // A token cut off by the end of the file (a logger that died while writing) is as
  // malformed as the same token in the middle: only no token at all reads as 0.
  if (!too_long && token.empty()) return 0.0;
  double value = 0.0;
  if (too_long || !ParseRealToken(token, value)) {
    SetStatus(kInvalidNumericFormat);
    return 0.0;
  }
  return value;
}

std::int64_t TextFile::ReadInteger() {
  if (!ReadableOrFail()) return 0;
  bool too_long = false;
  const std::string_view token = ReadToken(too_long);
  if (status_ != 0) return 0;
  if (!too_long && token.empty()) return 0;
  std::int64_t value = 0;
  if (too_long || !ParseIntegerToken(token, value)) {
    SetStatus(kInvalidNumericFormat);
    return 0;
  }
  return value;
}

bool TextFile::EofCarefully() {
  if (!ReadableOrFail()) return true;
  return Peek() == kEndOfFile;
}

bool TextFile::NextIsCarefully(char c) {
  if (!ReadableOrFail()) return false;
  return Peek() == static_cast<unsigned char>(c);
}

// ---- writing ----

void TextFile::FlushBuffer() {
  std::size_t done = 0;
  while (done < out_len_ && status_ == 0) {
    const std::size_t size = out_len_ - done;
    const long taken = writer_->Write(out_.get() + done, size);
    if (taken < 0) {
      SetStatus(static_cast<int>(-taken));
    } else if (static_cast<std::size_t>(taken) < size) {
      SetStatus(kDiskFull);
    }
    done += size;
  }
  out_len_ = 0;
}

bool TextFile::WritableOrFail() {
  if (status_ != 0) return false;
  if (!writer_) {
    SetStatus(kFileNotOpenForOutput);
    return false;
  }
  if (empty_pending_) {
    empty_pending_ = false;
    const int error = writer_->Empty();
    if (error != 0) {
      SetStatus(error);
      return false;
    }
    UpdateDirect();
  }
  return true;
}

void TextFile::HandOverBlock() {
  // Exactly one block goes out; the start of the next one moves to the front.
  const std::size_t rest = out_len_ - kWriteBufferSize;
  out_len_ = kWriteBufferSize;
  FlushBuffer();
  if (status_ != 0) return;  // nothing more goes into the file
  std::memmove(out_.get(), out_.get() + kWriteBufferSize, rest);
  out_len_ = rest;
}

void TextFile::WriteSlow(std::string_view bytes) {
  if (!WritableOrFail()) return;
  // Fill the buffer to exactly its size before each write, so the file is handed to the
  // system in whole buffers and a full disk shows at a buffer boundary.
  while (!bytes.empty()) {
    const std::size_t room = kWriteBufferSize - out_len_;
    const std::size_t take = std::min(room, bytes.size());
    std::memcpy(out_.get() + out_len_, bytes.data(), take);
    out_len_ += take;
    bytes.remove_prefix(take);
    if (out_len_ == kWriteBufferSize) {
      FlushBuffer();
      if (status_ != 0) return;
    }
  }
}

void TextFile::WriteLineSlow(std::string_view bytes) {
  if (!WritableOrFail()) return;
  Write(bytes);
  Write("\r\n");
}

// ---- checks ----

void FailIo(TextFile& file, std::string_view operation) {
  const int status = file.TakeStatus();
  if (status == 0) return;
  std::string location = file.Name();
  if (file.IsOpenForReading()) {
    location += ':' + std::to_string(file.LineNumber()) + ':' + std::to_string(file.ColumnNumber());
  }
  if (!operation.empty()) {
    location += " (";
    location += operation;
    location += ')';
  }
  RuntimeError(status, location);
}

}  // namespace platform
