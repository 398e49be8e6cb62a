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
  // first, with shifts the compiler knows, then added at once. Four digits, the width of most
  // coordinates on a page, are tested for first.
  HPGL_INLINE void AddWord(Word word) {
    const unsigned value = word;
    if (value - 1000 < 9000) return Add(Pair(value / 100) | Pair(value % 100) << 16, 4);
    if (value < 10) return Add('0' + value, 1);
    if (value < 100) return Add(Pair(value), 2);
    if (value < 1000) return Add(('0' + value / 100) | Pair(value % 100) << 8, 3);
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

// "PA" x "," for each x of three and four digits, the widths of nearly all on a page, with the
// piece's size in the top byte: 77 KiB, of which a curve touches the entries its readings span.
inline constexpr unsigned kFirstTabledX = 100;
inline constexpr unsigned kTabledXs = 10000 - kFirstTabledX;
inline constexpr std::array<std::uint64_t, kTabledXs> kPointStarts = [] {
  std::array<std::uint64_t, kTabledXs> starts{};
  for (unsigned x = kFirstTabledX; x < 10000; ++x) {
    const unsigned digits = x < 1000 ? 3 : 4;
    std::uint64_t bytes = 'P' | ('A' << 8);
    for (unsigned i = 0, rest = x; i < digits; ++i, rest /= 10) {
      bytes |= std::uint64_t{'0' + rest % 10} << (8 * (1 + digits - i));
    }
    bytes |= std::uint64_t{','} << (8 * (2 + digits));
    starts[x - kFirstTabledX] = bytes | std::uint64_t{3 + digits} << 56;
  }
  return starts;
}();

// "PA" x ",": at most 8 bytes ("PA65535,").
HPGL_INLINE Piece PointStart(Word x) {
  if (x - kFirstTabledX < kTabledXs) {
    const std::uint64_t start = kPointStarts[x - kFirstTabledX];
    return Piece{start << 8 >> 8, static_cast<unsigned>(start >> 56)};
  }
  Piece piece{'P' | ('A' << 8), 2};
  piece.AddWord(x);
  piece.Add(',', 1);
  return piece;
}

// y ";" CR LF: at most 8 bytes ("65535;\r\n").
HPGL_INLINE Piece PointEnd(Word y) {
  Piece piece;
  piece.AddWord(y);
  piece.Add(';' | ('\r' << 8) | ('\n' << 16), 3);
  return piece;
}

// "SP" pen ";" CR LF for a pen of one character.
HPGL_INLINE Piece PenLine(char pen) {
  Piece piece{'S' | ('P' << 8), 2};
  piece.Add(static_cast<unsigned char>(pen) | (';' << 8) | ('\r' << 16) | ('\n' << 24), 4);
  return piece;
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

// Instruction lines stored one after another from `out`, straight into the plot file's
// buffer, and committed when the run is closed. Each line is one store and one check: the
// line that reaches `end` fills the block, which is then handed over, and the status is
// looked at; nothing else can change it. When the file cannot take lines so (not open, failed
// before, not yet emptied), they are built in a scratch line whose `end` is its start, so
// that every line is written to the file and checked at once.
struct LineRun {
  char* out;
  char* end;
};

// The scratch line holds the longest line of any instruction and the slack of a piece.
inline constexpr std::size_t kScratchLine = platform::TextFile::kMaxDirectLine + sizeof(std::uint64_t);

// A run whose lines are built in the scratch line.
[[gnu::noinline]] LineRun ScratchRun();
// After a line reached `run.end`: the block is handed over, or the scratch line written, and
// the status checked; a failure does not return. Returns the run that goes on.
[[gnu::noinline]] LineRun HandOver(LineRun run, std::string_view operation);

HPGL_INLINE LineRun OpenRun() {
  char* out = PlotFile.LineSpace();
  if (out == nullptr) [[unlikely]] return ScratchRun();
  return {out, PlotFile.BlockEnd()};
}

// One instruction line of at most kMaxDirectLine bytes: `fill` stores it at the pointer it is
// given and returns its end. Then the line's check.
template <typename Fill>
HPGL_INLINE void PutLine(LineRun& run, std::string_view operation, Fill fill) {
  run.out = fill(run.out);
  if (run.out >= run.end) [[unlikely]] run = HandOver(run, operation);
}

HPGL_INLINE void PutLine(LineRun& run, std::string_view operation, Piece line) {
  PutLine(run, operation, [line](char* out) { return line.Put(out); });
}

// A line of two pieces: at most 16 bytes.
HPGL_INLINE void PutLine(LineRun& run, std::string_view operation, Piece first, Piece second) {
  PutLine(run, operation, [first, second](char* out) { return second.Put(first.Put(out)); });
}

// The four lines of a stroke: to the first point ("PA" x1 "," y1 ";"), pen down, to the
// second point, pen up. Each point is given as its two pieces.
HPGL_INLINE void PutStroke(LineRun& run, Piece start1, Piece end1, Piece start2, Piece end2) {
  PutLine(run, "DrawLine", start1, end1);
  PutLine(run, "DrawLine", kPenDown);
  PutLine(run, "DrawLine", start2, end2);
  PutLine(run, "DrawLine", kPenUp);
}

// Commits the lines stored; a scratch run has written all of its lines already.
HPGL_INLINE void CloseRun(LineRun run) {
  if (run.out != run.end) PlotFile.CommitLine(run.out);
}

// An instruction of one line, in a run of its own.
template <typename Fill>
HPGL_INLINE void WriteInstruction(std::string_view operation, Fill fill) {
  LineRun run = OpenRun();
  PutLine(run, operation, fill);
  CloseRun(run);
}

}  // namespace lines
}  // namespace hpgl
