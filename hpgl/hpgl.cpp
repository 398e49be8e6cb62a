// The HPGL output unit: one instruction per CR LF line, each line one write and one check.
#include "hpgl/hpgl.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/machine/clock.h"
#include "platform/text.h"

namespace hpgl {

platform::TextFile PlotFile;

namespace {

/// One instruction line under construction, on the stack: a mnemonic, at most 255
/// characters of text or four numbers, and the separators.
class Line {
 public:
  // The buffer is filled as the line is built; only what was written is ever read.
  template <std::size_t N>
  // cppcheck-suppress uninitMemberVar
  explicit Line(const char (&mnemonic)[N]) {
    *this << mnemonic;
  }
  /// Fixed pieces of the instruction ("PA", ",", ";"): copied with their known length.
  template <std::size_t N>
  Line& operator<<(const char (&piece)[N]) {
    static_assert(N - 1 <= 4, "instruction pieces are short");
    std::memcpy(buffer_ + size_, piece, N - 1);
    size_ += N - 1;
    return *this;
  }
  /// Texts of the caller: pen, direction and label, already cut to 255 characters.
  Line& operator<<(std::string_view text) {
    const std::size_t take = std::min(text.size(), platform::kMaxTextLength);
    std::memcpy(buffer_ + size_, text.data(), take);
    size_ += take;
    return *this;
  }
  Line& operator<<(Word value) {
    // Shortest decimal form: no sign, no leading zeros, no padding.
    const std::size_t count = value >= 10000 ? 5 : value >= 1000 ? 4 : value >= 100 ? 3
                              : value >= 10  ? 2 : 1;
    for (std::size_t i = count; i > 0; --i) {
      buffer_[size_ + i - 1] = static_cast<char>('0' + value % 10);
      value = static_cast<Word>(value / 10);
    }
    size_ += count;
    return *this;
  }
  std::string_view Text() const { return {buffer_, size_}; }

 private:
  // The longest line: a mnemonic, a text of 255 characters, and "$;".
  char buffer_[4 + platform::kMaxTextLength + 4];
  std::size_t size_ = 0;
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
