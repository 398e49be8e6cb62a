// The HPGL output unit: one instruction per CR LF line, each line one write and one check.
#include "hpgl/hpgl.h"

#include <algorithm>
#include <array>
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

// The y texts (",y;" and the line end) of a record's strokes are the same in all four columns:
// each is formatted once and copied from then on, 8 bytes at a time.
class PointEnd {
 public:
  HPGL_INLINE char* Put(char* out, Word y) {
    if (size_ == 0 || y != y_) {
      y_ = y;
      char* end = PutWord(text_, y);
      end[0] = ';';
      end[1] = '\r';
      end[2] = '\n';
      size_ = static_cast<std::size_t>(end + 3 - text_);
    }
    std::memcpy(out, text_, sizeof text_);  // the line buffer has room beyond the line
    return out + size_;
  }

 private:
  Word y_ = 0;
  std::size_t size_ = 0;
  char text_[8] = {};  // at most 5 digits and ";\r\n"
};
PointEnd g_stroke_start;
PointEnd g_stroke_end;

HPGL_INLINE char* PutStrokePoint(char* out, Word x, Word y, PointEnd& end) {
  out = PutWord(Put(out, "PA"), x);
  *out++ = ',';
  return end.Put(out, y);
}

// One instruction is one line and one check; a failed check does not return. The line is
// stored straight into the plot file's buffer, or, when the file cannot take it so, built
// here and written (which sets the status: not open, failed before).
template <typename Fill>
HPGL_INLINE void WriteInstruction(std::string_view operation, Fill fill) {
  static_assert(4 + platform::kMaxTextLength + 4 <= platform::TextFile::kMaxDirectLine);
  if (char* space = PlotFile.LineSpace()) {
    PlotFile.CommitLine(fill(space));
  } else {
    char line[platform::TextFile::kMaxDirectLine];
    PlotFile.Write(std::string_view(line, static_cast<std::size_t>(fill(line) - line)));
  }
  platform::CheckIo(PlotFile, operation);
}

template <std::size_t N>
HPGL_INLINE void WriteFixed(const char (&line)[N], std::string_view operation) {
  WriteInstruction(operation, [&](char* out) { return Put(out, line); });
}

}  // namespace

void PenWidth1() { WriteFixed("PW.1;\r\n", "PenWidth1"); }
void PenWidth2() { WriteFixed("PW.2;\r\n", "PenWidth2"); }
void PenWidth3() { WriteFixed("PW.3;\r\n", "PenWidth3"); }

void SelectPen(std::string_view pen) {
  WriteInstruction("SelectPen",
                   [&](char* out) { return Put(PutText(Put(out, "SP"), pen), ";\r\n"); });
}

void DrawLine(Word x1, Word y1, Word x2, Word y2) {
  WriteInstruction("DrawLine",
                   [&](char* out) { return PutStrokePoint(out, x1, y1, g_stroke_start); });
  WriteFixed("PD;\r\n", "DrawLine");
  WriteInstruction("DrawLine",
                   [&](char* out) { return PutStrokePoint(out, x2, y2, g_stroke_end); });
  WriteFixed("PU;\r\n", "DrawLine");
}

void DrawFrame(Word x1, Word y1, Word x2, Word y2) {
  // EA leaves the pen as it is, so no PU follows it: the first PU already raised it.
  WriteFixed("PU;\r\n", "DrawFrame");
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
