// The page frame, marker lines, page title and footer as exact plot bytes.
#include "statplot/page_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "statplot/statistics_file.h"
#include "statplot/statplot_testing.h"

namespace statplot {
namespace {

// Column 1 of the page frame (offset 0), written out.
constexpr std::string_view kFirstColumn =
    "PW.3;\r\n"
    "PA150,400;\r\nPD;\r\nPA1750,400;\r\nPU;\r\n"
    "PA1750,400;\r\nPD;\r\nPA1750,10866;\r\nPU;\r\n"
    "PA150,350;\r\nPD;\r\nPA150,450;\r\nPU;\r\n"
    "PA550,350;\r\nPD;\r\nPA550,450;\r\nPU;\r\n"
    "PA950,350;\r\nPD;\r\nPA950,450;\r\nPU;\r\n"
    "PA1350,350;\r\nPD;\r\nPA1350,450;\r\nPU;\r\n"
    "PW.2;\r\n"
    "PA300,100;\r\nSI.1.1;\r\nDI0,1;\r\nLBO$;\r\n"
    "PA350,150;\r\nSI.2.2;\r\nDI0,1;\r\nLBC$;\r\n"
    "PA150,50;\r\nSI.2.2;\r\nDI0,1;\r\nLB40$;\r\n"
    "PA550,50;\r\nSI.2.2;\r\nDI0,1;\r\nLB30$;\r\n"
    "PA950,50;\r\nSI.2.2;\r\nDI0,1;\r\nLB20$;\r\n"
    "PA1350,50;\r\nSI.2.2;\r\nDI0,1;\r\nLB10$;\r\n"
    "PA1750,50;\r\nSI.2.2;\r\nDI0,1;\r\nLB 0$;\r\n"
    "PW.1;\r\n"
    "PA150,400;\r\nPD;\r\nPA150,10866;\r\nPU;\r\n"
    "PA550,400;\r\nPD;\r\nPA550,10866;\r\nPU;\r\n"
    "PA950,400;\r\nPD;\r\nPA950,10866;\r\nPU;\r\n"
    "PA1350,400;\r\nPD;\r\nPA1350,10866;\r\nPU;\r\n";

// The first column moved `offset` units along x: every "PA" line's x grows by it.
std::string Shifted(std::string_view column, int offset) {
  std::string out;
  std::size_t at = 0;
  while (at < column.size()) {
    // The text must end with a line break: without one, find returns npos, and adding 2 wraps
    // round to 1 instead of moving on.
    const std::size_t end = column.find("\r\n", at) + 2;
    std::string line(column.substr(at, end - at));
    // Searching backwards from position 0 can match only at the start, so pen and label lines pass
    // unchanged.
    if (line.rfind("PA", 0) == 0) {
      const std::size_t comma = line.find(',');
      const int x = std::stoi(line.substr(2, comma - 2)) + offset;
      // Only x is replaced; y and the line end are kept from the comma on. With an offset of 1980,
      // "PA150,400;" becomes "PA2130,400;".
      line = "PA" + std::to_string(x) + line.substr(comma);
    }
    out += line;
    at = end;
  }
  return out;
}

// StartPlot is not called, so the expected texts hold only what the drawing functions write
// themselves. They read MarkerCount and Title, which is why SetUp sets both.
class PageLayoutTest : public testing::StatplotTest {
 protected:
  void SetUp() override {
    CreatePlotFile();
    MarkerCount = 0;
    Title = "Halle 3";
  }
};

// The outer frame comes once, then the columns at steps of 1980. Each column ends with the thin
// grid width, so the next must begin by setting PW.3 again.
TEST_F(PageLayoutTest, ThePageFrameDrawsTheFourColumnsInOrder) {
  DrawPageFrame();
  const std::string expected = "SP1;\r\nPU;\r\nPA0,0;\r\nEA7923,10866;\r\n" +
                               std::string(kFirstColumn) + Shifted(kFirstColumn, 1980) +
                               Shifted(kFirstColumn, 3960) + Shifted(kFirstColumn, 5940);
  EXPECT_EQ(ClosePlot(), expected);
}

// Written out as numbers, independent of Shifted: 3 * 1980 + 1750 = 7690, which is also where a
// marker line ends.
TEST_F(PageLayoutTest, TheFourthColumnsZeroLineLiesAt7690) {
  DrawPageFrame();
  const std::string plot = ClosePlot();
  EXPECT_NE(plot.find("PA7690,400;\r\nPD;\r\nPA7690,10866;\r\n"), std::string::npos);
  EXPECT_NE(plot.find("PA7690,50;\r\nSI.2.2;\r\nDI0,1;\r\nLB 0$;\r\n"), std::string::npos);
}

// The label's two blanks before "auf" are the one in the text and the replaced "$", which would
// otherwise end the label early. The byte \x81 passes through unchanged. The first label stands at
// x = 200, 50 units below its line.
TEST_F(PageLayoutTest, AMarkerLineCrossesAllColumnsAndIsLabelledWithoutItsHash) {
  DrawMarker("#T\x81r $auf", 5000);
  EXPECT_EQ(MarkerCount, 1);
  EXPECT_EQ(ClosePlot(),
            "PW.2;\r\nPA0,5000;\r\nPD;\r\nPA7690,5000;\r\nPU;\r\n"
            "PA200,4950;\r\nSI.1.1;\r\nDI0,1;\r\nLB T\x81r  auf$;\r\n");
}

TEST_F(PageLayoutTest, AMarkerOfOnlyAHashIsStillDrawn) {
  DrawMarker("#", 401);
  EXPECT_EQ(ClosePlot(),
            "PW.2;\r\nPA0,401;\r\nPD;\r\nPA7690,401;\r\nPU;\r\n"
            "PA200,351;\r\nSI.1.1;\r\nDI0,1;\r\nLB $;\r\n");
}

// Marker 128 puts its label at 200 + 7680 = 7880, inside the frame's 7923, and 129 at 7940, beyond
// it. For 1089 the sum 65540 wraps to 4, and for 65535 the sum 3932300 leaves 140, while the count
// itself returns to 0.
TEST_F(PageLayoutTest, EachMarkerLabelStands60UnitsFurtherIn16BitArithmetic) {
  const struct {
    Word marker_count;
    std::string_view label_position;
    Word next_count;
  } kCases[] = {{0, "PA200,950;", 1},      {1, "PA260,950;", 2},      {128, "PA7880,950;", 129},
                {129, "PA7940,950;", 130}, {1089, "PA4,950;", 1090},  {65535, "PA140,950;", 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.marker_count);
    CreatePlotFile();
    MarkerCount = c.marker_count;
    DrawMarker("#m", 1000);
    EXPECT_EQ(MarkerCount, c.next_count);
    // The size command in the searched text ties the match to the label's position, not to an end
    // of the marker line.
    EXPECT_NE(ClosePlot().find(std::string(c.label_position) + "\r\nSI.1.1;"), std::string::npos);
  }
}

// All three "$" of the title become blanks; the one left in the output is the terminator added
// after the text.
TEST_F(PageLayoutTest, ThePageTitleReplacesTheLabelTerminator) {
  Title = "$Halle $3$";
  DrawPageTitle();
  EXPECT_EQ(ClosePlot(), "SP2;\r\nPA7900,400;\r\nSI.25.25;\r\nDI0,1;\r\nLB Halle  3 $;\r\n");
}

TEST_F(PageLayoutTest, TheFooterJoinsTitleDateAndA33CharacterCredit) {
  // A one-digit day and month show that both are padded to two places, hence the double blank
  // after "bis".
  date_.Set(1996, 3, 5);
  Title = "Halle $3";
  DrawFooter();
  const std::string plot = ClosePlot();
  const std::string_view kStart = "SP2;\r\nPA7850,400;\r\nSI.25.25;\r\nDI0,1;\r\nLBHalle  3 bis  5. 3.1996";
  ASSERT_EQ(plot.substr(0, kStart.size()), kStart);
  // The last 4 characters are the terminator, the semicolon and the line break; what lies between
  // them and the date is the credit.
  const std::string credit = plot.substr(kStart.size(), plot.size() - kStart.size() - 4);
  EXPECT_EQ(plot.substr(plot.size() - 4), "$;\r\n");
  EXPECT_EQ(credit.size(), 33u);
  EXPECT_EQ(credit.substr(0, 6), "     g");
}

// The cut comes after joining, so the title keeps its place and the end is lost: 250 characters
// leave room for " bis " alone, 248 for two more of the date. The label terminator is not counted
// in the 255.
TEST_F(PageLayoutTest, TheFooterIsCutTo255Characters) {
  const struct {
    std::size_t title_length;
    std::string_view after_title;
  } kCases[] = {{255, ""}, {250, " bis "}, {248, " bis 12"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.title_length);
    CreatePlotFile();
    Title = std::string(c.title_length, 'T');
    DrawFooter();
    EXPECT_EQ(ClosePlot(), "SP2;\r\nPA7850,400;\r\nSI.25.25;\r\nDI0,1;\r\nLB" +
                               std::string(c.title_length, 'T') + std::string(c.after_title) +
                               "$;\r\n");
  }
}

}  // namespace
}  // namespace statplot
