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
void SelectPen(std::string_view pen);

/// Moves to (x1, y1), lowers the pen, draws to (x2, y2) and raises the pen again.
void DrawLine(Word x1, Word y1, Word x2, Word y2);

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

/// The strokes of one stretch along y, from y1 to y2, each in a pen of its own: for each the
/// lines of SelectPen(pen) and DrawLine(x, y1, x, y2), with the y texts formatted once for
/// all. Nothing else may write to the plot file until Finish. Inline, so that the lines are
/// built in registers and stored without a call.
class Strokes {
 public:
  HPGL_INLINE Strokes(Word y1, Word y2)
      : start_end_(lines::PointEnd(y1)),
        // Strokes of no length (a step width of 0) have one y: its text serves both points.
        end_end_(y2 == y1 ? start_end_ : lines::PointEnd(y2)),
        run_(lines::OpenRun()) {}

  /// SelectPen for a pen of one character.
  HPGL_INLINE void SelectPen(char pen) { lines::PutLine(run_, "SelectPen", lines::PenLine(pen)); }

  /// DrawLine(x, y1, x, y2).
  HPGL_INLINE void DrawLine(Word x) {
    const lines::Piece start = lines::PointStart(x);
    lines::PutStroke(run_, start, start_end_, start, end_end_);
  }

  /// Commits the lines stored so far: the plot file is free for other writes again.
  HPGL_INLINE void Finish() { lines::CloseRun(run_); }

 private:
  lines::Piece start_end_;  // y1 ";" CR LF
  lines::Piece end_end_;    // y2 ";" CR LF
  lines::LineRun run_;
};

}  // namespace hpgl
