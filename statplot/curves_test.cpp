// The strokes of each record, the progress row and the page breaks.
#include "statplot/curves.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/console/console.h"
#include "platform/numbers.h"
#include "statplot/page_layout.h"
#include "statplot/statistics_file.h"
#include "statplot/statplot_testing.h"

namespace statplot {
namespace {

using testing::Count;

// Plots records without the two passes over the statistics file: Start sets the globals those
// passes would leave behind, and the tests then call PlotRecord themselves.
class CurvesTest : public testing::StatplotTest {
 protected:
  void SetUp() override {
    CreatePlotFile();
    // StartPlot does not reset this count, so one left by an earlier test would move the marker
    // labels.
    MarkerCount = 0;
    Title = "Titel";
  }
  void Start(LongInt record_count) {
    RecordCount = record_count;
    // RecordCount must be at least 1 here, since StepWidthFor divides 10464 by it. A quotient
    // above 1 is lowered by one: 1 record gives 10463, 100 give 103, both 5232 and 5233 give 1,
    // and 10465 give 0.
    StepWidth = StepWidthFor(record_count);
    StartPlot();
  }
};

// The sixteenths are exact in binary, so their products with 40 are true halves: 0.0625 gives
// 1747.5 and so 1748, -0.0625 gives 1752.5 and so 1753. At the upper limit -1594.63 gives 65535.2,
// which still rounds to 65535, while -1594.65 gives 65536.
TEST_F(CurvesTest, AReadingMapsToItsColumnRoundingHalvesAwayFromZero) {
  const struct {
    double reading;
    Word zero_line_x;
    bool fits;
    Word x;
  } kCases[] = {
      {0.0, 1750, true, 1750},        {20.0, 1750, true, 950},      {39.99, 1750, true, 150},
      {0.0625, 1750, true, 1748},     {-0.0625, 1750, true, 1753},  {0.1875, 1750, true, 1743},
      {-5.0, 7690, true, 7890},       {-1594.63, 1750, true, 65535}, {-1594.65, 1750, false, 0},
      {-1545.13, 3730, true, 65535},  {-1545.15, 3730, false, 0},    {-1446.13, 7690, true, 65535},
      {-1446.15, 7690, false, 0},     {-1e300, 1750, false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reading);
    Word x = 0;
    EXPECT_EQ(ReadingToX(c.reading, c.zero_line_x, x), c.fits);
    // ReadingToX writes x only when it returns true, so the 0 in the rows that do not fit is just
    // a filler.
    if (c.fits) {
      EXPECT_EQ(x, c.x);
    }
  }
}

TEST_F(CurvesTest, OneRecordDrawsOneStrokePerColumnOverThePage) {
  Start(1);
  PlotRecord({0.0, 20.0, 39.99, 40.0}, "");
  // The stroke ends at 401 + 10463 = 10864 and the next would start one further on. A page breaks
  // only above 10865, so this record fills the page without closing it.
  EXPECT_EQ(PlotY, 10865);
  EXPECT_EQ(ClosePlot(),
            "IN;SP1;DT$PW.3;\r\n"
            "SP3;\r\nPA1750,401;\r\nPD;\r\nPA1750,10864;\r\nPU;\r\n"
            "SP4;\r\nPA2930,401;\r\nPD;\r\nPA2930,10864;\r\nPU;\r\n"
            "SP5;\r\nPA4110,401;\r\nPD;\r\nPA4110,10864;\r\nPU;\r\n"
            "SP6;\r\n");  // 40 degrees leave a gap, but the pen is still selected
  EXPECT_EQ(console_.Screen(), "Auswertung läuft  100%");
  // Each showing ends with the cursor back in column 1, behind which the next one moves to column
  // 19 again.
  EXPECT_EQ(console_.Column(), 1);
}

TEST_F(CurvesTest, ReadingsInTenthsDrawWhatTheirValuesDraw) {
  // Exact tenths and the values read from the same texts give the same strokes, gaps and
  // limits: 39.9 and 40.0 either side of the gap, x = 65535 as the last that fits.
  const std::pair<std::int32_t, double> kSame[][4] = {
      {{0, 0.0}, {200, 20.0}, {399, 39.9}, {400, 40.0}},
      {{-15946, -1594.6}, {401, 40.1}, {-9, -0.9}, {-14461, -1446.1}},
      {{5, 0.5}, {-5, -0.5}, {1234, 123.4}, {1, 0.1}},
  };
  for (const auto& record : kSame) {
    Readings tenths;
    Readings values;
    // The two arrays take different branches of PlotColumn: InTenths leads to the integer
    // arithmetic, the plain double to ReadingToX. For 5 tenths in column 1 both must reach 1750 -
    // 20 = 1730.
    for (std::size_t i = 0; i < 4; ++i) {
      tenths[i] = Reading::InTenths(record[i].first);
      values[i] = record[i].second;
    }
    // A new plot file for each run keeps the compared texts to one record each.
    CreatePlotFile();
    Start(1);
    PlotRecord(values, "");
    const std::string expected = ClosePlot();
    CreatePlotFile();
    Start(1);
    PlotRecord(tenths, "");
    EXPECT_EQ(ClosePlot(), expected);
  }
  CreatePlotFile();
  Start(1);
  Readings below;
  // Only column 4 may fail, so the others get a harmless zero. A tenth moves x by 4: -14461 still
  // gives 65534 there, and the next tenth is out of range.
  below.fill(Reading::InTenths(0));
  below[3] = Reading::InTenths(-14462);  // x = 65538
  EXPECT_HALTS_WITH(PlotRecord(below, ""), 201);
  EXPECT_NE(console_.Screen().find("(record 1, column 4: x outside 0..65535)."), std::string::npos)
      << console_.Screen();
}

// Eighths give exact halves: 1 of 8 is 12.5 and shows 13, 5 of 8 is 62.5 and shows 63. Rounding
// halves to even would show 12 and 62.
TEST_F(CurvesTest, TheProgressIsRoundedHalvesAwayFromZero) {
  const struct {
    LongInt count;
    std::vector<std::string_view> shown;
  } kCases[] = {{3, {" 33%", " 67%", "100%"}},
                {8, {" 13%", " 25%", " 38%", " 50%", " 63%", " 75%", " 88%", "100%"}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.count);
    // This also puts a "<CLS>" into the transcript, from which the comparison below cuts out the
    // present case.
    console_.ClearScreen();
    Start(c.count);
    std::string expected = "<CLS>Auswertung l\x84uft";
    for (std::string_view percent : c.shown) {
      PlotRecord({20, 20, 20, 20}, "");
      expected += "<COL 19>" + std::string(percent) + "<COL 1>";
    }
    EXPECT_EQ(console_.Transcript().substr(console_.Transcript().rfind("<CLS>")), expected);
  }
}

// The progress state outlives a run, so the counts follow one another on purpose. After the run of
// 1 the stored range covers exactly one record drawn, at 100%. The first record of 2 falls into
// that range too, and only the changed count makes it show 50%.
TEST_F(CurvesTest, TheProgressOfEveryRecordIsThatOfItsOwnCount) {
  // The field is worked out again only where the percentage changes; each record still shows
  // the percentage of its own count, rounded from 100.0 / count times the records drawn.
  for (const LongInt count : {1, 2, 7, 40, 120, 199, 200, 201, 1001, 4097, 10465}) {
    SCOPED_TRACE(count);
    console_.ClearScreen();
    Start(count);
    std::string expected;
    for (LongInt drawn = 1; drawn <= count; ++drawn) {
      PlotRecord({20, 20, 20, 20}, "");
      // Worked out afresh for each record, in the same order of division and multiplication as
      // ProgressPercent, because another order could round a double differently near a half.
      const double percent =
          platform::RoundHalfAway(static_cast<double>(drawn) * (100.0 / static_cast<double>(count)));
      expected += "<COL 19>" + platform::FormatField(static_cast<std::int64_t>(percent), 3) + "%<COL 1>";
    }
    const std::string transcript = console_.Transcript();
    const std::string_view kBusy = "Auswertung l\x84uft";
    // The last such text comes from this count's Start; the output of earlier counts stands before
    // it.
    const std::size_t start = transcript.rfind(kBusy) + kBusy.size();
    EXPECT_EQ(transcript.substr(start, expected.size()), expected);
  }
}

// The percentage rests on RecordCount alone: 99 records of 100 stay at 99%, as nothing raises the
// field to 100 at the end.
TEST_F(CurvesTest, FewerRecordsThanCountedEndBelow100) {
  Start(100);
  for (int i = 0; i < 99; ++i) PlotRecord({20, 20, 20, 20}, "");
  EXPECT_EQ(console_.Screen(), "Auswertung läuft   99%");
}

// 10 degrees in column 1 lie at 1750 - 400 = 1350, and the readings of 50 leave gaps. A record
// takes StepWidth + 1 units, so the first stroke ends at 504 and the second starts at 505 without
// sharing a point.
TEST_F(CurvesTest, TheStrokesOfSuccessiveRecordsFollowOneAnother) {
  Start(100);  // step width 103
  PlotRecord({10, 50, 50, 50}, "");
  PlotRecord({10, 50, 50, 50}, "");
  EXPECT_EQ(PlotY, 401 + 2 * 104);
  const std::string plot = ClosePlot();
  EXPECT_NE(plot.find("PA1350,401;\r\nPD;\r\nPA1350,504;\r\n"), std::string::npos);
  EXPECT_NE(plot.find("PA1350,505;\r\nPD;\r\nPA1350,608;\r\n"), std::string::npos);
}

TEST_F(CurvesTest, AMarkerIsDrawnWithTheCurrentPenBeforeTheRecordsStrokes) {
  Start(100);
  PlotRecord({20, 20, 20, 20}, "#erster");
  PlotRecord({20, 20, 20, 20}, "#zweiter");
  const std::string plot = ClosePlot();
  // The first record's marker comes straight after the start with pen 1 ...
  const std::string_view start = "IN;SP1;DT$PW.3;\r\nPW.2;\r\nPA0,401;\r\nPD;\r\nPA7690,401;";
  EXPECT_EQ(plot.substr(0, start.size()), start);
  // ... the next one with pen 6, left by the column 4 stroke of the record before.
  EXPECT_NE(plot.find("PA6890,504;\r\nPU;\r\nPW.2;\r\nPA0,505;\r\nPD;\r\nPA7690,505;\r\nPU;\r\n"
                      "PA260,455;\r\nSI.1.1;\r\nDI0,1;\r\nLB zweiter$;\r\nSP3;\r\n"),
            std::string::npos);
}

// With a step width of 1 a record takes 2 units. After 5232 records PlotY is 401 + 10464 = 10865,
// which is not yet above the limit; the 5233rd passes it, closes the page and returns to 401.
TEST_F(CurvesTest, APageHolds5233RecordsOnceTheStepWidthIsOne) {
  const struct {
    LongInt records;
    std::size_t pages;
  } kCases[] = {{5232, 1}, {5233, 2}, {5234, 2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.records);
    CreatePlotFile();
    Start(c.records);
    for (LongInt i = 0; i < c.records; ++i) PlotRecord({20, 20, 20, 20}, "");
    EXPECT_EQ(PlotY, c.records == 5232 ? 10865 : c.records == 5233 ? 401 : 403);
    FinishPlot();
    const std::string plot = ClosePlot();
    // StartPlot and each page break initialise the plotter once, and each page gets its frame when
    // it ends, so both texts count pages.
    EXPECT_EQ(Count(plot, "IN;SP1;DT$"), c.pages);
    EXPECT_EQ(Count(plot, "EA7923,10866;"), c.pages);
    EXPECT_EQ(Count(plot, "LBTitel$;"), c.pages - 1);       // page titles
    EXPECT_EQ(Count(plot, "LBTitel bis 12.11.1996"), 1u);  // one footer
    EXPECT_EQ(Count(plot, "PW.3;\r\nSP3;"), 1u);            // only page 1 sets a stroke width
  }
}

// The break follows the full record at once, without knowing whether another comes, so FinishPlot
// finds a new page without strokes.
TEST_F(CurvesTest, APageBreakOnTheLastRecordLeavesOnlyFrameAndFooterOnTheLastPage) {
  Start(5233);
  for (int i = 0; i < 5233; ++i) PlotRecord({20, 20, 20, 20}, "");
  FinishPlot();
  const std::string plot = ClosePlot();
  const std::size_t last_page = plot.rfind("IN;SP1;DT$");
  const std::string_view frame_first = "IN;SP1;DT$SP1;\r\nPU;\r\nPA0,0;\r\nEA7923,10866;\r\n";
  EXPECT_EQ(plot.substr(last_page, frame_first.size()), frame_first);
  // PlotRecord selects pen 3 for every record, even for a gap, so its absence shows that no record
  // reached this page.
  EXPECT_EQ(Count(plot.substr(last_page), "SP3;"), 0u);
  // The full page ends with its frame, then its title.
  const std::string_view title = "SP2;\r\nPA7900,400;\r\nSI.25.25;\r\nDI0,1;\r\nLBTitel$;\r\n";
  EXPECT_EQ(plot.substr(last_page - title.size(), title.size()), title);
}

// A page break initialises the plotter but does not call PenWidth3, so the marker's PW.2 is the
// first width on page two.
TEST_F(CurvesTest, StrokesOnLaterPagesCarryNoWidthUntilAMarkerSetsOne) {
  Start(5234);
  for (int i = 0; i < 5233; ++i) PlotRecord({20, 20, 20, 20}, "");
  PlotRecord({20, 20, 20, 20}, "#zweite Seite");
  const std::string plot = ClosePlot();
  const std::size_t page_two = plot.rfind("IN;SP1;DT$");
  // The marker that comes with a page's first record is drawn with pen 1.
  const std::string_view marker = "IN;SP1;DT$PW.2;\r\nPA0,401;\r\nPD;\r\n";
  EXPECT_EQ(plot.substr(page_two, marker.size()), marker);
}

// 10464 / 10465 is 0 in whole numbers, so a stroke starts and ends at 401. PlotY still moves on by
// the one unit added to the step width.
TEST_F(CurvesTest, MoreThan10464RecordsDrawStrokesOfZeroLength) {
  Start(10465);
  EXPECT_EQ(StepWidth, 0);
  PlotRecord({20, 20, 20, 20}, "");
  EXPECT_EQ(PlotY, 402);
  EXPECT_NE(ClosePlot().find("PA950,401;\r\nPD;\r\nPA950,401;\r\nPU;\r\n"), std::string::npos);
}

TEST_F(CurvesTest, AReadingFarBelowZeroEndsWith201AndThePlotKeepsWhatWasWrittenOut) {
  Start(3);
  PlotRecord({20, 20, 20, 20}, "");
  // In column 4, -1500 degrees would lie at 7690 + 60000 = 67690. The message names record 2
  // because RecordsDrawn is raised before the strokes are drawn.
  EXPECT_HALTS_WITH(PlotRecord({20, 20, 20, -1500}, ""), 201);
  EXPECT_NE(console_.Screen().find(
                "Runtime error 201 at PlotRecord (record 2, column 4: x outside 0..65535)."),
            std::string::npos)
      << console_.Screen();
  EXPECT_EQ(PlotBytes(), "");  // nothing had filled the buffer yet
}

}  // namespace
}  // namespace statplot
