// The HPGL output unit: one instruction per CR LF line, each line one write and one check.
#include "hpgl/hpgl.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/text.h"

namespace hpgl {

platform::TextFile PlotFile;

namespace {

/// One instruction line under construction. Lines are short except labels (at most 255
/// characters of text), so the builder keeps one buffer for the whole run.
class Line {
 public:
  explicit Line(std::string_view start) {
    buffer_.clear();
    buffer_ += start;
  }
  Line& operator<<(std::string_view text) {
    buffer_ += text;
    return *this;
  }
  Line& operator<<(Word value) {
    // Shortest decimal form: no sign, no leading zeros, no padding.
    char digits[8];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    buffer_.append(digits, result.ptr);
    return *this;
  }
  std::string_view Text() const { return buffer_; }

 private:
  static inline std::string buffer_;
};

// One instruction is one line and one check; a failed check does not return.
void WriteInstruction(std::string_view line, std::string_view operation) {
  PlotFile.WriteLine(line);
  platform::CheckIo(PlotFile, operation);
}

// Pen, direction and label texts are texts of the system: at most 255 characters.
std::string_view Cut(std::string_view text) {
  return text.substr(0, std::min(text.size(), platform::kMaxTextLength));
}

}  // namespace

void PenWidth1() { WriteInstruction("PW.1;", "PenWidth1"); }
void PenWidth2() { WriteInstruction("PW.2;", "PenWidth2"); }
void PenWidth3() { WriteInstruction("PW.3;", "PenWidth3"); }

void SelectPen(std::string_view pen) {
  WriteInstruction((Line("SP") << Cut(pen) << ";").Text(), "SelectPen");
}

void DrawLine(Word x1, Word y1, Word x2, Word y2) {
  WriteInstruction((Line("PA") << x1 << "," << y1 << ";").Text(), "DrawLine");
  WriteInstruction("PD;", "DrawLine");
  WriteInstruction((Line("PA") << x2 << "," << y2 << ";").Text(), "DrawLine");
  WriteInstruction("PU;", "DrawLine");
}

void DrawFrame(Word x1, Word y1, Word x2, Word y2) {
  // EA leaves the pen as it is, so no PU follows it: the first PU already raised it.
  WriteInstruction("PU;", "DrawFrame");
  WriteInstruction((Line("PA") << x1 << "," << y1 << ";").Text(), "DrawFrame");
  WriteInstruction((Line("EA") << x2 << "," << y2 << ";").Text(), "DrawFrame");
}

void WriteLabel(std::string_view text, std::string_view direction, Word x, Word y, Word size) {
  WriteInstruction((Line("PA") << x << "," << y << ";").Text(), "WriteLabel");
  // "SI.2.2;" is read by the plotter as the two sizes 0.2 and 0.2 cm.
  WriteInstruction((Line("SI.") << size << "." << size << ";").Text(), "WriteLabel");
  WriteInstruction((Line("DI") << Cut(direction) << ";").Text(), "WriteLabel");
  // "$" ends the label (the terminator InitPlotter defines); the ";" after it is skipped.
  WriteInstruction((Line("LB") << Cut(text) << "$;").Text(), "WriteLabel");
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
