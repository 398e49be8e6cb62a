// The HPGL output unit: turns drawing requests into HP-GL instruction lines in the plot file.
// It keeps no drawing state; every operation leaves the pen up.
#pragma once

#include <string_view>

#include "platform/files/text_file.h"
#include "platform/numbers.h"

namespace hpgl {

/// The plot file. The plot program binds, creates and closes it; only this unit writes to it.
/// Every operation below needs it open for writing, or the program ends with runtime error 105.
extern platform::TextFile PlotFile;

/// Pen width 0.1, 0.2 and 0.3 mm: the lines "PW.1;", "PW.2;" and "PW.3;".
void PenWidth1();
void PenWidth2();
void PenWidth3();

/// Selects `pen`: the line "SP" pen ";".
inline void SelectPen(std::string_view pen);

/// Moves to (x1, y1), lowers the pen, draws to (x2, y2) and raises the pen again.
inline void DrawLine(Word x1, Word y1, Word x2, Word y2);

/// Raises the pen, moves to (x1, y1) and outlines the rectangle up to (x2, y2).
void DrawFrame(Word x1, Word y1, Word x2, Word y2);

/// Writes `text` as a label at (x, y) in `direction` ("0,1": upwards) with character size
/// `size` tenths of a centimetre. The text must hold no "$", the label terminator.
void WriteLabel(std::string_view text, std::string_view direction, Word x, Word y, Word size);

/// Initialises the plotter, selects pen 1 and makes "$" the label terminator. Writes no line
/// end: the next instruction continues the line.
void InitPlotter();

/// The unit's start-up step: its banner line, then a pause of 1000 ms.
void StartUp();

}  // namespace hpgl

#include "hpgl/hpgl_lines.h"

namespace hpgl {

// The operations of every stroke, inline.

HPGL_INLINE void SelectPen(std::string_view pen) {
  if (pen.size() == 1) {  // every pen of the plot: one register
    lines::Piece line{'S' | ('P' << 8), 2};
    line.Add(static_cast<unsigned char>(pen[0]) | (';' << 8) | ('\r' << 16) | ('\n' << 24), 4);
    lines::WriteInstruction("SelectPen", [line](char* out) { return line.Put(out); });
    return;
  }
  lines::SelectPenOfAnyLength(pen);
}

HPGL_INLINE void DrawLine(Word x1, Word y1, Word x2, Word y2) {
  // A stroke along y has one x: its text serves both points.
  const lines::Piece start1 = lines::PointStart(x1);
  const lines::Piece start2 = x2 == x1 ? start1 : lines::PointStart(x2);
  const lines::Piece end1 = lines::g_stroke_start.For(y1);
  const lines::Piece end2 = lines::g_stroke_end.For(y2);
  char* out = lines::WriteInstruction("DrawLine", [=](char* at) { return end1.Put(start1.Put(at)); });
  out = lines::WriteFixed(out, lines::kPenDown, "DrawLine");
  out = lines::WriteInstruction(out, "DrawLine", [=](char* at) { return end2.Put(start2.Put(at)); });
  lines::WriteFixed(out, lines::kPenUp, "DrawLine");
}

}  // namespace hpgl
