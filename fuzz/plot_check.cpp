// The plot file checker: lines, then instructions, then the operations they make up.
#include "fuzz/plot_check.h"

#include <cstdint>
#include <vector>

namespace fuzz {
namespace {

// Cuts the plot into CR LF lines, turns each into an Instruction, then walks that list and groups
// neighbouring instructions into strokes, labels and frames. ParseLine judges a line on its own,
// while CheckPlot judges the order and counts pages, frames and footers. The first breach ends the
// check with its message. Instruction texts are views into the caller's plot and hold only as long
// as it does.
constexpr std::string_view kInit = "IN;SP1;DT$";
constexpr std::string_view kLineEnd = "\r\n";

enum class Kind { kPenWidth, kSelectPen, kPlotAbsolute, kPenDown, kPenUp, kEdgeRectangle,
                  kSize, kDirection, kLabel };

struct Instruction {
  Kind kind;
  bool starts_page = false;  // InitPlotter stood in front of it
  std::uint32_t x = 0, y = 0;
  std::string_view text;  // the pen of SP, the text of LB
  std::size_t line = 0;
};

// A coordinate or size in its shortest decimal form, 0..65535.
bool ParseNumber(std::string_view& rest, std::uint32_t& value) {
  std::size_t i = 0;
  while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
  // Five digits at most keep the sum below well inside 32 bits. "0" passes, "007" fails for its
  // leading zero, and "65536" gets through here but is refused by the range test on return.
  if (i == 0 || i > 5 || (i > 1 && rest[0] == '0')) return false;
  value = 0;
  for (std::size_t k = 0; k < i; ++k) value = value * 10 + static_cast<std::uint32_t>(rest[k] - '0');
  rest.remove_prefix(i);
  return value <= 65535;
}

bool Expect(std::string_view& rest, std::string_view what) {
  // A mismatch leaves rest untouched, so ParseLine can try one prefix after another on the same
  // view. A rest shorter than what compares unequal.
  if (rest.substr(0, what.size()) != what) return false;
  rest.remove_prefix(what.size());
  return true;
}

bool ParsePair(std::string_view rest, Instruction& instruction) {
  // Comparing the remainder with ";" refuses anything trailing: "10,20;" gives x = 10 and y = 20,
  // while "10,20;;" fails.
  return ParseNumber(rest, instruction.x) && Expect(rest, ",") &&
         ParseNumber(rest, instruction.y) && rest == ";";
}

// One line without its line end (and without an InitPlotter in front).
bool ParseLine(std::string_view line, Instruction& instruction) {
  if (line == "PW.1;" || line == "PW.2;" || line == "PW.3;") {
    instruction.kind = Kind::kPenWidth;
    return true;
  }
  if (line == "PD;") {
    instruction.kind = Kind::kPenDown;
    return true;
  }
  if (line == "PU;") {
    instruction.kind = Kind::kPenUp;
    return true;
  }
  if (line == "DI0,1;") {
    instruction.kind = Kind::kDirection;
    return true;
  }
  std::string_view rest = line;
  if (Expect(rest, "SP")) {
    instruction.kind = Kind::kSelectPen;
    // Taken before the form is checked. For an empty rest the subtraction wraps to npos, substr
    // yields an empty view, and the size test then refuses the line.
    instruction.text = rest.substr(0, rest.size() - 1);
    return rest.size() == 2 && rest[0] >= '1' && rest[0] <= '6' && rest[1] == ';';
  }
  if (Expect(rest, "PA")) {
    instruction.kind = Kind::kPlotAbsolute;
    return ParsePair(rest, instruction);
  }
  if (Expect(rest, "EA")) {
    instruction.kind = Kind::kEdgeRectangle;
    return ParsePair(rest, instruction);
  }
  if (Expect(rest, "SI.")) {
    instruction.kind = Kind::kSize;
    std::uint32_t second = 0;
    return ParseNumber(rest, instruction.x) && Expect(rest, ".") && ParseNumber(rest, second) &&
           rest == ";" && second == instruction.x;
  }
  if (Expect(rest, "LB")) {
    instruction.kind = Kind::kLabel;
    // An empty label, "LB$;", is accepted; the size test keeps the subtraction from wrapping.
    if (rest.size() < 2 || rest.substr(rest.size() - 2) != "$;") return false;
    instruction.text = rest.substr(0, rest.size() - 2);
    // The label terminator must not stand inside the text; line ends cannot either.
    return instruction.text.find('$') == std::string_view::npos &&
           instruction.text.find('\r') == std::string_view::npos;
  }
  return false;
}

std::string At(std::size_t line, std::string_view what) {
  return "line " + std::to_string(line) + ": " + std::string(what);
}

}  // namespace

std::string CheckPlot(std::string_view plot, bool complete, PlotSummary& summary) {
  summary = PlotSummary{};
  if (!complete) {
    // Only whole lines were surely written; the cut one is dropped.
    const std::size_t last = plot.rfind(kLineEnd);
    // Keeps the last CR LF itself, because the loop below relies on it. A cut plot without one
    // becomes empty and passes with zero lines.
    plot = last == std::string_view::npos ? std::string_view() : plot.substr(0, last + 2);
  } else if (plot.size() < 2 || plot.substr(plot.size() - 2) != kLineEnd) {
    return "the plot does not end with CR LF";
  }

  std::vector<Instruction> instructions;
  std::size_t number = 0;
  while (!plot.empty()) {
    ++number;
    // What is left of the plot is either empty or still ends in CR LF, so find succeeds in every
    // round and end + 2 stays within the view.
    const std::size_t end = plot.find(kLineEnd);
    std::string_view line = plot.substr(0, end);
    plot.remove_prefix(end + 2);
    Instruction instruction{};
    instruction.line = number;
    // The init sequence shares its line with the next instruction. Alone on a line it leaves an
    // empty rest, which ParseLine refuses.
    if (line.substr(0, kInit.size()) == kInit) {
      instruction.starts_page = true;
      line.remove_prefix(kInit.size());
    }
    if (!ParseLine(line, instruction)) return At(number, "not an instruction line: " + std::string(line));
    instructions.push_back(instruction);
  }
  summary.lines = number;

  // The operations: DrawLine = PA PD PA PU; DrawFrame = PU PA EA; WriteLabel = PA SI DI LB.
  bool frame_seen_on_page = false;
  bool footer_seen = false;
  std::size_t i = 0;
  // False past the end of the list and for an instruction that starts a page, so no operation can
  // reach across a page break.
  auto kind_at = [&](std::size_t k, Kind kind) {
    return k < instructions.size() && instructions[k].kind == kind && !instructions[k].starts_page;
  };
  while (i < instructions.size()) {
    const Instruction& first = instructions[i];
    if (footer_seen) return At(first.line, "instructions after the footer");
    if (first.starts_page) {
      // Judges the page before this one. The last page has no successor and is covered by the
      // comparison of frames and pages at the end.
      if (summary.pages > 0 && !frame_seen_on_page) return At(first.line, "a page without a frame");
      ++summary.pages;
      frame_seen_on_page = false;
    } else if (summary.pages == 0) {
      return At(first.line, "an instruction before the first InitPlotter");
    }
    // Pen width and pen choice stand alone and may come between operations, but not inside one,
    // since the cases below look at direct neighbours.
    std::size_t length = 1;
    switch (first.kind) {
      case Kind::kPenWidth:
      case Kind::kSelectPen:
        break;
      case Kind::kPlotAbsolute:
        if (kind_at(i + 1, Kind::kPenDown)) {
          length = 4;
          if (!kind_at(i + 2, Kind::kPlotAbsolute) || !kind_at(i + 3, Kind::kPenUp)) {
            // A cut plot may end inside an operation. With i = 10 and 13 instructions, 14 <= 13 is
            // false, so the fragment passes, and adding length moves i past the end and stops the
            // loop.
            if (complete || i + 4 <= instructions.size()) return At(first.line, "a broken line");
          }
        } else if (kind_at(i + 1, Kind::kSize)) {
          length = 4;
          if (!kind_at(i + 2, Kind::kDirection) || !kind_at(i + 3, Kind::kLabel)) {
            if (complete || i + 4 <= instructions.size()) return At(first.line, "a broken label");
          } else if (first.x == 7850 && first.y == 400 && instructions[i + 1].x == 25) {
            ++summary.footers;
            // From here on the top of the loop refuses every further instruction, so a second
            // footer cannot be counted.
            footer_seen = true;
            if (!frame_seen_on_page) return At(first.line, "a footer in front of the frame");
          } else if (first.x == 7900 && first.y == 400 && instructions[i + 1].x == 25 &&
                     !frame_seen_on_page) {
            return At(first.line, "a page title in front of the frame");
          }
        } else if (complete || i + 1 < instructions.size()) {
          // A single PA is tolerated only as the very last instruction of a cut plot.
          return At(first.line, "a move that is not part of a line or a label");
        }
        break;
      case Kind::kPenUp:
        length = 3;
        if (!kind_at(i + 1, Kind::kPlotAbsolute) || !kind_at(i + 2, Kind::kEdgeRectangle)) {
          if (complete || i + 3 <= instructions.size()) return At(first.line, "a broken frame");
        } else if (instructions[i + 1].x == 0 && instructions[i + 1].y == 0 &&
                   instructions[i + 2].x == 7923 && instructions[i + 2].y == 10866) {
          // Only the rectangle from 0,0 to 7923,10866 gets here; one of another size passes
          // without being counted.
          if (frame_seen_on_page) return At(first.line, "two frames on one page");
          frame_seen_on_page = true;
          ++summary.frames;
        }
        break;
      default:
        return At(first.line, "an instruction outside its operation");
    }
    i += length;
  }
  if (complete) {
    if (summary.pages == 0) return "no InitPlotter";
    // Earlier pages were found to have their one frame when the next page began, so a difference
    // here means the last page lacks its frame.
    if (summary.frames != summary.pages) return "pages and frames differ";
    if (summary.footers != 1) return "not exactly one footer";
  }
  return {};
}

}  // namespace fuzz
