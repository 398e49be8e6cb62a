// The strokes of each record, the progress row and the page breaks.
#include "statplot/curves.h"

#include <cstdint>
#include <string>

#include "hpgl/hpgl.h"
#include "platform/console/console.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "statplot/page_layout.h"
#include "statplot/statistics_file.h"

namespace statplot {

Word PlotY = 401;
LongInt RecordsDrawn = 0;

namespace {

constexpr Word kFirstY = 401;
constexpr Word kLastY = 10865;
constexpr int kProgressColumn = 19;

struct Column {
  std::string_view pen;
  Word zero_line_x;
};
constexpr Column kColumns[4] = {
    {"3", ZeroLineX(0)}, {"4", ZeroLineX(1)}, {"5", ZeroLineX(2)}, {"6", ZeroLineX(3)}};

// The progress field as last shown, formatted again only when its percentage changes.
struct ProgressText {
  std::int64_t percent = -1;
  std::string text;
};
ProgressText g_progress;

void ShowProgress() {
  // In this order: 100.0 / count first, then times the records drawn.
  const auto percent = static_cast<std::int64_t>(platform::RoundHalfAway(
      static_cast<double>(RecordsDrawn) * (100.0 / static_cast<double>(RecordCount))));
  if (percent != g_progress.percent) {
    g_progress.percent = percent;
    g_progress.text = platform::FormatField(percent, 3) + "%";
  }
  platform::GotoColumn(kProgressColumn);
  platform::Write(g_progress.text);
  platform::GotoColumn(1);
}

[[noreturn]] void XOutsideRange(std::size_t column) {
  platform::RuntimeError(platform::kRangeCheckError,
                         "PlotRecord (record " + std::to_string(RecordsDrawn) + ", column " +
                             std::to_string(column + 1) + ": x outside 0..65535)");
}

}  // namespace

bool ReadingToX(double reading, Word zero_line_x, Word& x) {
  const double exact = platform::RoundHalfAway(static_cast<double>(zero_line_x) - 40.0 * reading);
  if (!platform::FitsWord(exact)) return false;
  x = static_cast<Word>(exact);
  return true;
}

void StartPlot() {
  hpgl::InitPlotter();
  hpgl::PenWidth3();
  PlotY = kFirstY;
  RecordsDrawn = 0;
  platform::Write(platform::Cp437("Auswertung läuft"));
}

void PlotRecord(const Readings& readings, std::string_view marker_line) {
  if (!marker_line.empty()) DrawMarker(marker_line, PlotY);
  ++RecordsDrawn;  // never more than the counting pass found, itself below 2^31
  ShowProgress();

  for (std::size_t i = 0; i < 4; ++i) {
    // The pen is selected for every column, also when nothing is drawn.
    hpgl::SelectPen(kColumns[i].pen);
    const Reading& reading = readings[i];
    Word x = 0;
    if (reading.in_tenths) {
      // x = C - 40 v with v = t / 10 is C - 4 t exactly: the double's error lies far below
      // the half that rounding would need, so this is round(C - 40 v) without the doubles.
      if (reading.tenths >= 400) continue;  // 40 degrees and above leave a gap
      const std::int64_t exact = std::int64_t{kColumns[i].zero_line_x} - 4 * std::int64_t{reading.tenths};
      if (exact < 0 || exact > 65535) XOutsideRange(i);
      x = static_cast<Word>(exact);
    } else {
      if (!(reading.value < 40.0)) continue;
      if (!ReadingToX(reading.value, kColumns[i].zero_line_x, x)) XOutsideRange(i);
    }
    hpgl::DrawLine(x, PlotY, x, static_cast<Word>(PlotY + StepWidth));
  }
  PlotY = static_cast<Word>(PlotY + StepWidth + 1);  // at most 10865 + 10464: no wrap

  if (PlotY > kLastY) {
    DrawPageFrame();
    DrawPageTitle();
    hpgl::InitPlotter();
    PlotY = kFirstY;
  }
}

void FinishPlot() {
  DrawPageFrame();
  DrawFooter();
}

}  // namespace statplot
