// The strokes of each record, the progress row and the page breaks.
#include "statplot/curves.h"

#include <algorithm>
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
  char pen;
  Word zero_line_x;
};
constexpr Column kColumns[4] = {
    {'3', ZeroLineX(0)}, {'4', ZeroLineX(1)}, {'5', ZeroLineX(2)}, {'6', ZeroLineX(3)}};

// The percentage shown once `drawn` of `count` records are drawn. In this order: 100.0 / count
// first, then times the records drawn.
std::int64_t ProgressPercent(std::int64_t drawn, LongInt count) {
  return static_cast<std::int64_t>(platform::RoundHalfAway(
      static_cast<double>(drawn) * (100.0 / static_cast<double>(count))));
}

// The first number of records after `drawn` whose percentage is not `percent`, that of
// `drawn`. The percentage never falls as more records are drawn, so up to there it stays.
// The change lies near (percent + 0.5) count / 100: the search starts just before that, or
// right after `drawn` should the estimate have passed it.
std::int64_t NextPercentAt(std::int64_t drawn, std::int64_t percent, LongInt count) {
  const auto estimate = static_cast<std::int64_t>((static_cast<double>(percent) + 0.5) *
                                                  static_cast<double>(count) / 100.0) - 2;
  std::int64_t next = std::max(drawn + 1, estimate);
  if (ProgressPercent(next, count) != percent) next = drawn + 1;
  while (ProgressPercent(next, count) == percent) ++next;
  return next;
}

// The progress field, the percentage it shows, and the records drawn for which it stays so:
// from `first` up to before `next`, out of `count`. Only outside them is it worked out again.
struct Progress {
  LongInt count = 0;
  std::int64_t first = 0;
  std::int64_t next = 0;
  std::int64_t percent = 0;
  platform::ConsoleField field{kProgressColumn, "", 3, "%"};
};
Progress g_progress;

void ShowProgress() {
  const std::int64_t drawn = RecordsDrawn;
  if (RecordCount != g_progress.count || drawn < g_progress.first || drawn >= g_progress.next)
      [[unlikely]] {
    const std::int64_t percent = ProgressPercent(drawn, RecordCount);
    g_progress.percent = percent;
    g_progress.count = RecordCount;
    g_progress.first = drawn;
    g_progress.next = RecordCount > 0 ? NextPercentAt(drawn, percent, RecordCount) : drawn + 1;
  }
  g_progress.field.Show(g_progress.percent);
}

[[noreturn]] void XOutsideRange(std::size_t column) {
  platform::RuntimeError(platform::kRangeCheckError,
                         "PlotRecord (record " + std::to_string(RecordsDrawn) + ", column " +
                             std::to_string(column + 1) + ": x outside 0..65535)");
}

// Column `kColumn`'s pen and, unless its reading leaves a gap, its stroke. Inline and per
// column, so that the pen's line and the zero line are constants.
template <std::size_t kColumn>
[[gnu::always_inline]] inline void PlotColumn(hpgl::Strokes& strokes, const Reading& reading) {
  constexpr Column column = kColumns[kColumn];
  // The pen is selected for every column, also when nothing is drawn.
  strokes.SelectPen(column.pen);
  Word x = 0;
  if (reading.in_tenths) {
    // x = C - 40 v with v = t / 10 is C - 4 t exactly: the double's error lies far below
    // the half that rounding would need, so this is round(C - 40 v) without the doubles.
    if (reading.tenths >= 400) return;  // 40 degrees and above leave a gap
    const std::int64_t exact = std::int64_t{column.zero_line_x} - 4 * std::int64_t{reading.tenths};
    if (exact < 0 || exact > 65535) [[unlikely]] {
      strokes.Finish();
      XOutsideRange(kColumn);
    }
    x = static_cast<Word>(exact);
  } else {
    if (!(reading.value < 40.0)) return;
    if (!ReadingToX(reading.value, column.zero_line_x, x)) [[unlikely]] {
      strokes.Finish();
      XOutsideRange(kColumn);
    }
  }
  strokes.DrawLine(x);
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

  hpgl::Strokes strokes(PlotY, static_cast<Word>(PlotY + StepWidth));
  PlotColumn<0>(strokes, readings[0]);
  PlotColumn<1>(strokes, readings[1]);
  PlotColumn<2>(strokes, readings[2]);
  PlotColumn<3>(strokes, readings[3]);
  strokes.Finish();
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
