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

using lines::kDigitPairs;
using lines::WriteInstruction;

// The line of a fixed instruction.
HPGL_INLINE void WriteFixed(lines::Piece line, std::string_view operation) {
  WriteInstruction(operation, [line](char* out) { return line.Put(out); });
}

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

}  // namespace

void PenWidth1() { WriteFixed(lines::Fixed("PW.1;\r\n"), "PenWidth1"); }
void PenWidth2() { WriteFixed(lines::Fixed("PW.2;\r\n"), "PenWidth2"); }
void PenWidth3() { WriteFixed(lines::Fixed("PW.3;\r\n"), "PenWidth3"); }

namespace lines {

namespace {
// Where the lines of a scratch run are built.
char g_scratch_line[kScratchLine];
}  // namespace

LineRun ScratchRun() { return {g_scratch_line, g_scratch_line}; }

LineRun HandOver(LineRun run, std::string_view operation) {
  if (run.end == g_scratch_line) {
    PlotFile.Write(std::string_view(g_scratch_line, static_cast<std::size_t>(run.out - run.end)));
  } else {
    PlotFile.CommitLine(run.out);
  }
  platform::CheckIo(PlotFile, operation);
  return OpenRun();
}

}  // namespace lines

void SelectPen(std::string_view pen) {
  WriteInstruction("SelectPen",
                   [&](char* out) { return Put(PutText(Put(out, "SP"), pen), ";\r\n"); });
}

void DrawLine(Word x1, Word y1, Word x2, Word y2) {
  lines::LineRun run = lines::OpenRun();
  lines::PutStroke(run, lines::PointStart(x1), lines::PointEnd(y1), lines::PointStart(x2),
                   lines::PointEnd(y2));
  lines::CloseRun(run);
}

void DrawFrame(Word x1, Word y1, Word x2, Word y2) {
  // EA leaves the pen as it is, so no PU follows it: the first PU already raised it.
  WriteFixed(lines::kPenUp, "DrawFrame");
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
