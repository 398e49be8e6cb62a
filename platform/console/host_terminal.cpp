// The real console on standard output.
#include "platform/console/host_terminal.h"

#include <iconv.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/console/host_terminal_keys.h"
#include "platform/runtime.h"
#include "platform/text.h"

namespace platform {
namespace {

constexpr std::size_t kOutputBufferSize = std::size_t{64} * 1024;
constexpr std::size_t kSlack = 4096;

// A console redirected to a file on a full disk, over its quota or past the file-size limit.
bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// The console whose buffer a terminating signal writes out.
HostTerminal* g_signal_console = nullptr;

std::uint64_t CoarseNowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

// One CP437 byte through an open converter: at most 4 bytes, else '?'.
std::string ConvertOne(iconv_t converter, unsigned char byte) {
  char in = static_cast<char>(byte);
  char* in_ptr = &in;
  std::size_t in_left = 1;
  char buffer[16];
  char* out_ptr = buffer;
  std::size_t out_left = sizeof buffer;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
    return "?";
  }
  const auto size = static_cast<std::size_t>(out_ptr - buffer);
  return size > 0 && size <= 4 ? std::string(buffer, size) : std::string("?");
}

// The form of every CP437 byte in the character set `charset` (an iconv name): the one
// table for UTF-8, else iconv, where characters the set lacks are approximated or become
// '?'. Bytes below 0x80 map to themselves. Each entry has at most 4 bytes.
std::array<std::string, 256> Cp437TableFor(std::string_view charset) {
  std::array<std::string, 256> table;
  for (std::size_t byte = 0; byte < 256; ++byte) {
    table[byte] = Cp437CharToUtf8(static_cast<unsigned char>(byte));
  }
  if (charset == "UTF-8") return table;
  const std::string target = std::string(charset) + "//TRANSLIT";
  iconv_t converter = iconv_open(target.c_str(), "CP437");
  // iconv_open reports a failure as the handle (iconv_t)-1.
  const iconv_t kFailed = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
  for (std::size_t byte = 128; byte < 256; ++byte) {
    table[byte] = converter == kFailed ? std::string("?")
                                       : ConvertOne(converter, static_cast<unsigned char>(byte));
  }
  if (converter != kFailed) iconv_close(converter);
  return table;
}

}  // namespace

HostTerminal::HostTerminal(int output_fd, bool is_terminal, const char* charset)
    : fd_(output_fd), coalesce_(is_terminal) {
  const std::array<std::string, 256> shown = Cp437TableFor(charset);
  for (std::size_t byte = 0; byte < cells_.size(); ++byte) {
    std::memcpy(cells_[byte].bytes, shown[byte].data(), shown[byte].size());
    cells_[byte].size = static_cast<std::uint8_t>(shown[byte].size());
  }
  out_ = std::make_unique<char[]>(kOutputBufferSize + kSlack);
  buf_.data = out_.get();
  buf_.limit = kOutputBufferSize;
  scratch_bytes_ =
      std::make_unique<char[]>(kShowingsPerLook * ConsoleField::kMaxShown + ConsoleField::kBulkCopy);
  scratch_.data = scratch_bytes_.get();
  row_.reserve(128);
  g_signal_console = this;
}

HostTerminal::~HostTerminal() {
  Detach();
  if (g_signal_console == this) g_signal_console = nullptr;
}

KeySource& HostTerminal::Keys() { return StandardInputKeys(); }

void HostTerminal::Publish() {
  // The bytes are stored before the count that tells a signal handler they are there.
  std::atomic_signal_fence(std::memory_order_release);
  buf_.published.store(buf_.size, std::memory_order_relaxed);
}

void HostTerminal::WriteOut() {
  handing_over_.store(true, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::size_t done = 0;
  while (done < buf_.size && status_ == 0) {
    const ssize_t written = ::write(fd_, out_.get() + done, buf_.size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written == 0 || (written < 0 && IsDiskFull(errno))) {
      status_ = kDiskFull;  // as the file writer reports a write the disk cut short
    } else if (written < 0) {
      status_ = errno;
    } else {
      done += static_cast<std::size_t>(written);
    }
  }
  buf_.size = 0;
  buf_.published.store(0, std::memory_order_relaxed);
  if (status_ != 0) buf_.limit = 0;  // a field's showings go through ShowField, which stops
  std::atomic_signal_fence(std::memory_order_seq_cst);
  handing_over_.store(false, std::memory_order_relaxed);
}

void HostTerminal::WriteOutAtSignal() {
  // On a terminal the screen as last painted stays: the buffer may hold half a new screen.
  // While a hand-over is under way, an unknown part of the buffer is out already.
  if (coalesce_ || handing_over_.load(std::memory_order_relaxed)) return;
  std::atomic_signal_fence(std::memory_order_acquire);
  const std::size_t size = buf_.published.load(std::memory_order_relaxed);
  const int saved_errno = errno;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = ::write(fd_, out_.get() + done, size - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  errno = saved_errno;
}

void WriteOutConsoleAtSignal() {
  if (g_signal_console != nullptr) g_signal_console->WriteOutAtSignal();
}

void HostTerminal::Emit(std::string_view bytes) {
  if (status_ != 0) return;
  if (coalesce_ && screen_kept_ && !repainting_) {
    if (screen_.size() + bytes.size() <= kMaxRememberedScreen) {
      screen_.append(bytes);
    } else {
      screen_kept_ = false;
      screen_.clear();
      screen_.shrink_to_fit();
    }
  }
  while (bytes.size() > kOutputBufferSize + kSlack - buf_.size) {
    const std::size_t take = kOutputBufferSize + kSlack - buf_.size;
    std::memcpy(out_.get() + buf_.size, bytes.data(), take);
    buf_.size += take;
    bytes.remove_prefix(take);
    WriteOut();
    if (status_ != 0) return;
  }
  std::memcpy(out_.get() + buf_.size, bytes.data(), bytes.size());
  buf_.size += bytes.size();
  Publish();
  if (buf_.size >= kOutputBufferSize) WriteOut();
}

namespace {

// ESC [ n C: the cursor n columns to the right, written backwards from `end`; returns the
// start. Nothing for 0.
char* CursorForward(char* end, std::size_t columns) {
  if (columns == 0) return end;
  char* start = end;
  *--start = 'C';
  do {
    *--start = static_cast<char>('0' + columns % 10);
    columns /= 10;
  } while (columns != 0);
  *--start = '[';
  *--start = '\x1b';
  return start;
}

}  // namespace

std::size_t HostTerminal::MoveToColumn(char (&bytes)[16], std::size_t column) {
  // CR, then the cursor forward: a column has at most 10 digits, so 14 bytes at most.
  char sequence[24];
  char* const end = sequence + sizeof sequence;
  char* start = CursorForward(end, column);
  *--start = '\r';
  const auto size = static_cast<std::size_t>(end - start);
  std::memcpy(bytes, start, size);
  return size;
}

void HostTerminal::EmitCursorForward(std::size_t columns) {
  char sequence[24];
  char* const end = sequence + sizeof sequence;
  const char* start = CursorForward(end, columns);
  Emit(std::string_view(start, static_cast<std::size_t>(end - start)));
}

void HostTerminal::EmitRow(bool place_cursor) {
  // Repaint the row from its start, then put the cursor back where the program left it
  // (not needed when a line end follows at once).
  Emit("\r");
  for (std::size_t i = 0; i < row_.size(); ++i) {
    const Cell& cell = row_has_host_ && row_host_[i].size != 0
                           ? row_host_[i]
                           : cells_[static_cast<unsigned char>(row_[i])];
    Emit(std::string_view(cell.bytes, cell.size));
  }
  if (place_cursor) {
    Emit("\r");
    EmitCursorForward(column_);
  }
  row_dirty_ = false;
}

void HostTerminal::GrowRow(std::size_t columns) {
  row_.resize(columns, ' ');
  if (row_has_host_) row_host_.resize(columns, Cell{});
}

void HostTerminal::ClearRow() {
  row_.clear();
  row_host_.clear();
  row_has_host_ = false;
}

void HostTerminal::PutCell(const Cell& cell, char cp437, bool host) {
  if (!coalesce_ || row_passthrough_) {
    Emit(std::string_view(cell.bytes, cell.size));
    ++column_;
    return;
  }
  if (row_.size() <= column_) GrowRow(column_ + 1);
  row_[column_] = cp437;
  if (host && !row_has_host_) {
    row_host_.assign(row_.size(), Cell{});
    row_has_host_ = true;
  }
  if (row_has_host_) row_host_[column_] = host ? cell : Cell{};
  ++column_;
  row_dirty_ = true;
  if (row_.size() > kMaxRepaintColumns) {
    // Too long to repaint safely (it may wrap): paint it once, write the rest of it through.
    EmitRow();
    row_passthrough_ = true;
  }
}

void HostTerminal::WriteText(std::string_view cp437) {
  Settle();
  if (!coalesce_ || row_passthrough_) {
    if (status_ != 0) return;
    // At most four UTF-8 bytes a character: write in pieces that surely fit the slack.
    while (!cp437.empty()) {
      const std::size_t piece = std::min(cp437.size(), kSlack / 4);
      buf_.size = static_cast<std::size_t>(PutCp437(cp437.substr(0, piece), out_.get() + buf_.size) -
                                          out_.get());
      Publish();
      column_ += piece;
      cp437.remove_prefix(piece);
      if (buf_.size >= kOutputBufferSize) WriteOut();
      if (status_ != 0) return;
    }
    return;
  }
  if (column_ + cp437.size() > kMaxRepaintColumns) {
    for (char c : cp437) PutCell(cells_[static_cast<unsigned char>(c)], c, false);
    return;
  }
  PutInRow(cp437);
}

void HostTerminal::PutInRow(std::string_view cp437) {
  // The common case: the text fits the row model; its bytes go there in one go, and are shown
  // in the terminal's character set only when the row is painted.
  if (row_.size() < column_ + cp437.size()) GrowRow(column_ + cp437.size());
  std::memcpy(row_.data() + column_, cp437.data(), cp437.size());
  if (row_has_host_) {
    std::fill_n(row_host_.begin() + static_cast<std::ptrdiff_t>(column_), cp437.size(), Cell{});
  }
  column_ += cp437.size();
  row_dirty_ = true;
}

char* HostTerminal::PutCp437(std::string_view cp437, char* out) const {
  // Bytes below 0x80 are shown as they are: they go over 8 at a time, up to the next byte
  // that has a longer form.
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  const char* in = cp437.data();
  const char* const end = in + cp437.size();
  while (end - in >= 8) {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, in, sizeof bytes);
    std::memcpy(out, &bytes, sizeof bytes);  // the buffer's slack takes the whole store
    const std::uint64_t high = bytes & kHighBits;
    if (high == 0) {
      in += 8;
      out += 8;
      continue;
    }
    const auto plain = static_cast<std::size_t>(std::countr_zero(high) / 8);
    in += plain;
    out += plain;
    const Cell& cell = cells_[static_cast<unsigned char>(*in++)];
    std::memcpy(out, cell.bytes, 4);
    out += cell.size;
  }
  for (; in != end; ++in) {
    const Cell& cell = cells_[static_cast<unsigned char>(*in)];
    std::memcpy(out, cell.bytes, 4);
    out += cell.size;
  }
  return out;
}

void HostTerminal::WriteHostText(std::string_view text) {
  Settle();
  // One cell per UTF-8 character; a byte that starts no valid sequence is a cell of its own.
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = Utf8SequenceLength(lead);
    if (length == 0 || i + length > text.size()) length = 1;
    Cell cell{};
    std::memcpy(cell.bytes, text.data() + i, length);
    cell.size = static_cast<std::uint8_t>(length);
    PutCell(cell, ' ', true);
    i += length;
  }
}

void HostTerminal::LineEnd() {
  Settle();
  if (coalesce_ && row_dirty_ && !row_passthrough_) EmitRow(false);
  Emit("\n");
  ClearRow();
  column_ = 0;
  row_dirty_ = false;
  row_passthrough_ = false;
  ++row_number_;
}

void HostTerminal::GotoColumn(int column) {
  Settle();
  const std::size_t target = column > 1 ? static_cast<std::size_t>(column - 1) : 0;
  if (!coalesce_) {
    // The same few moves again and again (a progress field): a CR alone back to the row's
    // start, and the bytes of the last move elsewhere kept.
    if (target != 0 && (target != move_.column || move_.size == 0)) {
      move_.column = target;
      move_.size = MoveToColumn(move_.bytes, target);
    }
    if (status_ == 0) {
      char* const out = out_.get() + buf_.size;
      if (target == 0) {
        *out = '\r';
        ++buf_.size;
      } else {
        std::memcpy(out, move_.bytes, sizeof move_.bytes);  // into the slack
        buf_.size += move_.size;
      }
      Publish();
      if (buf_.size >= kOutputBufferSize) WriteOut();
    }
    column_ = target;
    return;
  }
  if (row_passthrough_) {
    Emit("\r");
    EmitCursorForward(target);
    column_ = target;
    return;
  }
  column_ = target;
  row_dirty_ = true;
  // A row updated in place is painted only now and then; the last state is painted at the
  // next line end, pause, key test or exit. The clock is read at every 16th move only.
  if ((++moves_ & 15u) != 0) return;
  RepaintIfDue();
}

void HostTerminal::RepaintIfDue() {
  const std::uint64_t now = CoarseNowMs();
  if (now - last_repaint_ms_ >= kRepaintIntervalMs) {
    last_repaint_ms_ = now;
    EmitRow();
    WriteOut();
  }
}

void HostTerminal::Settle() {
  ConsoleField* const field = attached_field();
  if (field == nullptr) return;
  if (coalesce_) {
    column_ = field->column() > 1 ? static_cast<std::size_t>(field->column() - 1) : 0;
    PutInRow(field->shown());
    column_ = 0;
  }
  Detach();
}

void HostTerminal::ReleaseField(ConsoleField& field) {
  if (attached_field() == &field) Settle();
}

void HostTerminal::ShowField(ConsoleField& field) {
  if (attached_field() != &field) Settle();  // another field's last showing stands first
  const std::size_t target = field.column() > 1 ? static_cast<std::size_t>(field.column() - 1) : 0;
  if (attached_field() == &field) {
    // The lane is full: on a file or a pipe this showing goes in through Emit, which hands the
    // block over; on a terminal it goes into the row, which is painted if that is due.
    if (!coalesce_) {
      Emit(field.shown());
      column_ = 0;
      return;
    }
    column_ = target;
    PutInRow(field.shown());
    column_ = 0;
    scratch_.size = 0;
    RepaintIfDue();
    return;
  }
  const std::string text = field.Text();
  if (!coalesce_) {
    // CR and the move right (14 bytes at most), the text at most 4 bytes a character, CR;
    // PutCp437 may store 8 bytes beyond its end.
    if (status_ != 0 || 16 + 4 * text.size() > ConsoleField::kMaxShown) {
      ConsoleDevice::ShowField(field);
      return;
    }
    char bytes[ConsoleField::kMaxShown + 8];
    std::size_t size = 0;
    if (target != 0) {
      char move[16];
      size = MoveToColumn(move, target);
      std::memcpy(bytes, move, size);
    }
    char* const lead_end = PutCp437(field.lead(), bytes + size);
    char* end = PutCp437(std::string_view(text).substr(field.lead().size()), lead_end);
    *end++ = '\r';
    const std::string_view shown(bytes, static_cast<std::size_t>(end - bytes));
    Attach(field, buf_, shown, static_cast<std::size_t>(lead_end - bytes));
    Emit(shown);
    column_ = 0;
    return;
  }
  // A field at column 1 is written where the cursor stands (the row's start once it was
  // shown); the text must fit the row model.
  const std::size_t at = field.column() > 1 ? target : column_;
  if (row_passthrough_ || at + text.size() > kMaxRepaintColumns ||
      text.size() > ConsoleField::kMaxShown) {
    ConsoleDevice::ShowField(field);
    return;
  }
  column_ = at;
  PutInRow(text);
  column_ = 0;
  scratch_.size = 0;
  scratch_.limit = kShowingsPerLook * text.size();
  Attach(field, scratch_, text, field.lead().size());
  RepaintIfDue();
}

void HostTerminal::ClearScreen() {
  Settle();
  Emit("\x1b[H\x1b[2J");
  screen_.clear();
  screen_kept_ = true;
  ClearRow();
  column_ = 0;
  row_dirty_ = false;
  row_passthrough_ = false;
  row_number_ = 1;
}

void HostTerminal::Repaint() {
  Settle();
  if (!coalesce_ || !screen_kept_) return;
  repainting_ = true;
  Emit("\x1b[H\x1b[2J");
  Emit(screen_);
  repainting_ = false;
  Flush();
}

void HostTerminal::Flush() {
  Settle();
  if (coalesce_ && row_dirty_ && !row_passthrough_) EmitRow();
  WriteOut();
}

}  // namespace platform
