// The line writer behind the unit's operations: instruction lines built in registers and
// stored straight into the plot file's buffer. Inline, so that a record's strokes are written
// without a call per line.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/files/text_file.h"
#include "platform/numbers.h"

// Included by hpgl/hpgl.h, after the declaration of PlotFile.
namespace hpgl {
namespace lines {

// "00" to "99": two digits at a time.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The formatting helpers are inlined into each instruction, so a line is built in registers
// and stored once; the compiler would otherwise call them per number.
#define HPGL_INLINE [[gnu::always_inline]] inline

// Up to 8 bytes of a line, held in a register (the first byte lowest) and stored at once.
struct Piece {
  std::uint64_t bytes = 0;
  unsigned size = 0;

  HPGL_INLINE void Add(std::uint64_t more, unsigned more_size) {
    bytes |= more << (8 * size);
    size += more_size;
  }
  // `word` in its shortest decimal form, as PutWord writes it: the digits are put together
  // first, with shifts the compiler knows, then added at once.
  HPGL_INLINE void AddWord(Word word) {
    const unsigned value = word;
    if (value < 10) return Add('0' + value, 1);
    if (value < 100) return Add(Pair(value), 2);
    if (value < 1000) return Add(('0' + value / 100) | Pair(value % 100) << 8, 3);
    if (value < 10000) return Add(Pair(value / 100) | Pair(value % 100) << 16, 4);
    Add(('0' + value / 10000) | Pair(value / 100 % 100) << 8 | Pair(value % 100) << 24, 5);
  }
  HPGL_INLINE static std::uint64_t Pair(unsigned value) {
    std::uint16_t pair = 0;
    std::memcpy(&pair, &kDigitPairs[std::size_t{2} * value], 2);
    return pair;
  }
  // Stores all 8 bytes (the buffer has room beyond every line) and steps over the piece.
  HPGL_INLINE char* Put(char* out) const {
    std::memcpy(out, &bytes, sizeof bytes);
    return out + size;
  }
};
static_assert(std::endian::native == std::endian::little, "pieces are built low byte first");

// "PA" x ",": at most 8 bytes ("PA65535,").
HPGL_INLINE Piece PointStart(Word x) {
  Piece piece{'P' | ('A' << 8), 2};
  piece.AddWord(x);
  piece.Add(',', 1);
  return piece;
}

// y ";" CR LF: at most 8 bytes. The y texts of a record's strokes are the same in all four
// columns, so each is formatted once and reused while y stays.
class PointEnd {
 public:
  HPGL_INLINE Piece For(Word y) {
    if (piece_.size == 0 || y != y_) {
      y_ = y;
      piece_ = Piece{};
      piece_.AddWord(y);
      piece_.Add(';' | ('\r' << 8) | ('\n' << 16), 3);
    }
    return piece_;
  }

 private:
  Word y_ = 0;
  Piece piece_;
};
inline PointEnd g_stroke_start;
inline PointEnd g_stroke_end;

// One instruction is one line and one check; a failed check does not return. The line is
// stored at `out`, straight into the plot file's buffer (LineSpace), and committed; only the
// hand-over of a full block can change the status, so only then is it looked at again. When
// the file cannot take the line so (`out` is null), it is built here and written, which sets
// the status (not open, failed before). Returns where the next line goes.
// After a block was handed over: the check, and where the next line goes.
[[gnu::noinline]] char* CheckedLineSpace(std::string_view operation);

// A line the file cannot take straight into its buffer, built here and written.
template <typename Fill>
[[gnu::noinline]] char* WriteBuilt(std::string_view operation, Fill fill) {
  char line[platform::TextFile::kMaxDirectLine];
  PlotFile.Write(std::string_view(line, static_cast<std::size_t>(fill(line) - line)));
  return CheckedLineSpace(operation);
}

template <typename Fill>
HPGL_INLINE char* WriteInstruction(char* out, std::string_view operation, Fill fill) {
  static_assert(4 + platform::kMaxTextLength + 4 <= platform::TextFile::kMaxDirectLine);
  if (out == nullptr) [[unlikely]] {
    return WriteBuilt(operation, fill);
  }
  out = PlotFile.CommitLine(fill(out));
  if (out == nullptr) [[unlikely]] {
    return CheckedLineSpace(operation);
  }
  return out;
}

template <typename Fill>
HPGL_INLINE char* WriteInstruction(std::string_view operation, Fill fill) {
  return WriteInstruction(PlotFile.LineSpace(), operation, fill);
}

// A fixed line of at most 8 bytes as a piece, made at compile time.
template <std::size_t N>
constexpr Piece Fixed(const char (&line)[N]) {
  static_assert(N - 1 <= 8);
  Piece piece;
  for (std::size_t i = 0; i + 1 < N; ++i) {
    piece.bytes |= std::uint64_t{static_cast<unsigned char>(line[i])} << (8 * i);
  }
  piece.size = N - 1;
  return piece;
}
inline constexpr Piece kPenDown = Fixed("PD;\r\n");
inline constexpr Piece kPenUp = Fixed("PU;\r\n");

HPGL_INLINE char* WriteFixed(char* out, Piece line, std::string_view operation) {
  return WriteInstruction(out, operation, [line](char* at) { return line.Put(at); });
}

HPGL_INLINE void WriteFixed(Piece line, std::string_view operation) {
  WriteFixed(PlotFile.LineSpace(), line, operation);
}

/// SelectPen for a pen of any length.
void SelectPenOfAnyLength(std::string_view pen);

}  // namespace lines
}  // namespace hpgl
