// The HPGL output unit: one instruction per CR LF line, each line one write and one check.
#include "hpgl/hpgl.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/machine/clock.h"
#include "platform/text.h"

namespace hpgl {

platform::TextFile PlotFile;

namespace {

// "00" to "99": two digits at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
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

HPGL_INLINE char* PutPair(char* out, unsigned value) {
  std::memcpy(out, &kDigitPairs[std::size_t{2} * value], 2);
  return out + 2;
}

// `value` in its shortest decimal form: no sign, no leading zeros, no padding.
HPGL_INLINE char* PutWord(char* out, Word word) {
  unsigned value = word;
  if (value < 10) {
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  if (value < 100) return PutPair(out, value);
  if (value < 1000) {
    *out = static_cast<char>('0' + value / 100);
    return PutPair(out + 1, value % 100);
  }
  if (value < 10000) return PutPair(PutPair(out, value / 100), value % 100);
  *out = static_cast<char>('0' + value / 10000);
  value %= 10000;
  return PutPair(PutPair(out + 1, value / 100), value % 100);
}

// The fixed pieces of an instruction ("PA", ";\r\n"), stored with their known length.
template <std::size_t N>
HPGL_INLINE char* Put(char* out, const char (&piece)[N]) {
  std::memcpy(out, piece, N - 1);
  return out + N - 1;
}

// Pen, direction and label texts are texts of the system: at most 255 characters.
HPGL_INLINE char* PutText(char* out, std::string_view text) {
  const std::size_t take = std::min(text.size(), platform::kMaxTextLength);
  std::memcpy(out, text.data(), take);
  return out + take;
}

// "<mnemonic>x,y;" and the line end.
HPGL_INLINE char* PutPoint(char* out, const char (&mnemonic)[3], Word x, Word y) {
  out = PutWord(Put(out, mnemonic), x);
  *out++ = ',';
  return Put(PutWord(out, y), ";\r\n");
}

// Up to 8 bytes of a line, held in a register (the first byte lowest) and stored at once.
struct Piece {
  std::uint64_t bytes = 0;
  unsigned size = 0;

  HPGL_INLINE void Add(std::uint64_t more, unsigned more_size) {
    bytes |= more << (8 * size);
    size += more_size;
  }
  HPGL_INLINE void AddPair(unsigned value) {
    std::uint16_t pair = 0;
    std::memcpy(&pair, &kDigitPairs[std::size_t{2} * value], 2);
    Add(pair, 2);
  }
  HPGL_INLINE void AddDigit(unsigned value) { Add('0' + value, 1); }
  // `word` in its shortest decimal form, as PutWord writes it.
  HPGL_INLINE void AddWord(Word word) {
    unsigned value = word;
    if (value < 10) return AddDigit(value);
    if (value < 100) return AddPair(value);
    if (value < 1000) {
      AddDigit(value / 100);
      return AddPair(value % 100);
    }
    if (value >= 10000) {
      AddDigit(value / 10000);
      value %= 10000;
    }
    AddPair(value / 100);
    AddPair(value % 100);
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
PointEnd g_stroke_start;
PointEnd g_stroke_end;

// One instruction is one line and one check; a failed check does not return. The line is
// stored at `out`, straight into the plot file's buffer (LineSpace), and committed; only the
// hand-over of a full block can change the status, so only then is it looked at again. When
// the file cannot take the line so (`out` is null), it is built here and written, which sets
// the status (not open, failed before). Returns where the next line goes.
// After a block was handed over: the check, and where the next line goes.
[[gnu::noinline]] char* CheckedLineSpace(std::string_view operation) {
  platform::CheckIo(PlotFile, operation);
  return PlotFile.LineSpace();
}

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
constexpr Piece kPenDown = Fixed("PD;\r\n");
constexpr Piece kPenUp = Fixed("PU;\r\n");

HPGL_INLINE char* WriteFixed(char* out, Piece line, std::string_view operation) {
  return WriteInstruction(out, operation, [line](char* at) { return line.Put(at); });
}

HPGL_INLINE void WriteFixed(Piece line, std::string_view operation) {
  WriteFixed(PlotFile.LineSpace(), line, operation);
}

}  // namespace

void PenWidth1() { WriteFixed(Fixed("PW.1;\r\n"), "PenWidth1"); }
void PenWidth2() { WriteFixed(Fixed("PW.2;\r\n"), "PenWidth2"); }
void PenWidth3() { WriteFixed(Fixed("PW.3;\r\n"), "PenWidth3"); }

void SelectPen(std::string_view pen) {
  if (pen.size() == 1) {  // every pen of the plot: one register
    Piece line{'S' | ('P' << 8), 2};
    line.Add(static_cast<unsigned char>(pen[0]) | (';' << 8) | ('\r' << 16) | ('\n' << 24), 4);
    WriteInstruction("SelectPen", [line](char* out) { return line.Put(out); });
    return;
  }
  WriteInstruction("SelectPen",
                   [&](char* out) { return Put(PutText(Put(out, "SP"), pen), ";\r\n"); });
}

void DrawLine(Word x1, Word y1, Word x2, Word y2) {
  // A stroke along y has one x: its text serves both points.
  const Piece start1 = PointStart(x1);
  const Piece start2 = x2 == x1 ? start1 : PointStart(x2);
  const Piece end1 = g_stroke_start.For(y1);
  const Piece end2 = g_stroke_end.For(y2);
  char* out = WriteInstruction("DrawLine", [=](char* at) { return end1.Put(start1.Put(at)); });
  out = WriteFixed(out, kPenDown, "DrawLine");
  out = WriteInstruction(out, "DrawLine", [=](char* at) { return end2.Put(start2.Put(at)); });
  WriteFixed(out, kPenUp, "DrawLine");
}

void DrawFrame(Word x1, Word y1, Word x2, Word y2) {
  // EA leaves the pen as it is, so no PU follows it: the first PU already raised it.
  WriteFixed(kPenUp, "DrawFrame");
  WriteInstruction("DrawFrame", [&](char* out) { return PutPoint(out, "PA", x1, y1); });
  WriteInstruction("DrawFrame", [&](char* out) { return PutPoint(out, "EA", x2, y2); });
}

void WriteLabel(std::string_view text, std::string_view direction, Word x, Word y, Word size) {
  WriteInstruction("WriteLabel", [&](char* out) { return PutPoint(out, "PA", x, y); });
  // "SI.2.2;" is read by the plotter as the two sizes 0.2 and 0.2 cm.
  WriteInstruction("WriteLabel", [&](char* out) {
    out = PutWord(Put(out, "SI."), size);
    *out++ = '.';
    return Put(PutWord(out, size), ";\r\n");
  });
  WriteInstruction("WriteLabel",
                   [&](char* out) { return Put(PutText(Put(out, "DI"), direction), ";\r\n"); });
  // "$" ends the label (the terminator InitPlotter defines); the ";" after it is skipped.
  WriteInstruction("WriteLabel",
                   [&](char* out) { return Put(PutText(Put(out, "LB"), text), "$;\r\n"); });
}

void InitPlotter() {
  // The three instructions are one write without a line end.
  PlotFile.Write("IN;SP1;DT$");
  platform::CheckIo(PlotFile, "InitPlotter");
}

void StartUp() {
  platform::WriteLine("Print HPGL-File Unit, Version 1.00 - HP-GL plot file writer -");
  platform::Delay(1000);
}

}  // namespace hpgl
