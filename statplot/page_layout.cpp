// The page frame, marker lines, page title and footer, drawn through the HPGL unit.
#include "statplot/page_layout.h"

#include <algorithm>

#include "hpgl/hpgl.h"
#include "statplot/statistics_file.h"
#include "util/util.h"

namespace statplot {

Word MarkerCount = 0;

namespace {

constexpr std::string_view kUpwards = "0,1";
constexpr Word kPageTop = 10866;

}  // namespace

platform::Text LabelText(std::string_view text) {
  platform::Text label(text);
  std::replace(label.begin(), label.end(), '$', ' ');
  return label;
}

void DrawPageFrame() {
  hpgl::SelectPen("1");
  hpgl::DrawFrame(0, 0, 7923, kPageTop);
  for (Word column = 0; column < 4; ++column) {
    const auto at = [a = static_cast<Word>(kColumnWidth * column)](int dx) {
      return static_cast<Word>(a + dx);
    };
    hpgl::PenWidth3();
    hpgl::DrawLine(at(150), 400, at(kZeroLineOffset), 400);  // start line
    hpgl::DrawLine(at(kZeroLineOffset), 400, at(kZeroLineOffset), kPageTop);  // zero line
    for (int dx : {150, 550, 950, 1350}) hpgl::DrawLine(at(dx), 350, at(dx), 450);  // ticks

    hpgl::PenWidth2();
    // The unit: a small raised "O" before a "C".
    hpgl::WriteLabel("O", kUpwards, at(300), 100, 1);
    hpgl::WriteLabel("C", kUpwards, at(350), 150, 2);
    hpgl::WriteLabel("40", kUpwards, at(150), 50, 2);
    hpgl::WriteLabel("30", kUpwards, at(550), 50, 2);
    hpgl::WriteLabel("20", kUpwards, at(950), 50, 2);
    hpgl::WriteLabel("10", kUpwards, at(1350), 50, 2);
    hpgl::WriteLabel(" 0", kUpwards, at(kZeroLineOffset), 50, 2);

    hpgl::PenWidth1();
    for (int dx : {150, 550, 950, 1350}) hpgl::DrawLine(at(dx), 400, at(dx), kPageTop);  // grid
  }
}

void DrawMarker(std::string_view line, Word y) {
  platform::Text label = LabelText(line);
  if (!label.empty()) label[0] = ' ';  // the "#"
  hpgl::PenWidth2();
  hpgl::DrawLine(0, y, ZeroLineX(3), y);  // across to the last column's zero line
  // 16-bit arithmetic: from the 130th marker on the label lies beyond the frame, and the
  // 1090th wraps back to the page's left.
  hpgl::WriteLabel(label, kUpwards, static_cast<Word>(200 + 60 * MarkerCount),
                   static_cast<Word>(y - 50), 1);
  MarkerCount = static_cast<Word>(MarkerCount + 1);  // 65535 wraps to 0
}

void DrawPageTitle() {
  hpgl::SelectPen("2");
  hpgl::WriteLabel(LabelText(Title), kUpwards, 7900, 400, 25);
}

void DrawFooter() {
  hpgl::SelectPen("2");
  const platform::Text footer = platform::CutText(LabelText(Title) + " bis " + util::DateText() +
                                                  "     gezeichnet mit statplot 1.05");
  hpgl::WriteLabel(footer, kUpwards, 7850, 400, 25);
}

}  // namespace statplot
