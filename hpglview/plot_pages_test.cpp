/*
 * Checks that a plot file's pages, read again when drawn, reach the painter as the same parts as
 * pages recorded whole in memory. The fixture writes one three-page plot to a scratch file and
 * opens it with a chosen bound on held parts. A painter that turns its calls into strings lets two
 * drawings be compared as lists, and HeldPage() shows which page stayed in memory.
 */
#include "hpglview/plot_pages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "hpglview/test_support.h"
#include "hpglview/viewer.h"

namespace hpglview {
namespace {

namespace fs = std::filesystem;

// What a painter was given, one line a part.
class ListPainter : public PagePainter {
 public:
  void Add(const Stroke& s) override {
    parts.push_back("S" + std::to_string(s.from.x) + "," + std::to_string(s.to.y));
  }
  void Add(const Arc& a) override { parts.push_back("A" + std::to_string(a.radius)); }
  void Add(const LabelRun& run) override { parts.push_back("L" + std::string(run.text)); }
  void Add(const Fill& f) override {
    parts.push_back("F" + std::to_string(f.points.size()) + "," + std::to_string(f.points[0].x));
  }
  void SetPattern(const LinePattern& p) override {
    parts.push_back("P" + std::to_string(p.count) + (p.count > 0 ? std::to_string(p.parts[0]) : ""));
  }
  void Finish() override { ++finished; }
  std::vector<std::string> parts;
  int finished = 0;
};

// Page 1 is a dashed frame and a label; page 2, landscape, holds 40 strokes, still dashed;
// page 3 a circle, two labels around a stroke and a filled rectangle, solid; an unknown
// instruction gives a warning.
const std::string kPlot =
    "IN;SP1;LT2;PA0,0;PD;PA7923,0,7923,10866,0,10866,0,0;PU;PA100,100;LBNorth\x03PG;"
    "\x1b&l1O" + [] {
      std::string s = "PU0,0;PD;";
      for (int i = 1; i <= 40; ++i) s += "PA" + std::to_string(i * 100) + ",0;";
      return s;
    }() + "PU;PG;\x1b&l0OZZ1;LT;PA500,500;CI200;LBa\x03PD600,600;LBb\x03PU;RA900,800;";

class PlotFilePagesTest : public ::testing::Test {
 protected:
  // The members, path_ among them, are set before this body runs, and the temporary stream closes
  // at the end of the statement, so the file is complete before Open.
  PlotFilePagesTest() {
    std::ofstream(path_, std::ios::binary) << kPlot;
  }
  std::unique_ptr<PlotFilePages> Open(std::size_t max_held_parts,
                                      const PlotFilePages::WarningFn& on_warning = {}) {
    return std::make_unique<PlotFilePages>(PlotInput::Open(path_.string(), true), ViewOptions{},
                                           on_warning, max_held_parts);
  }
  testing::ScratchDir scratch_;
  fs::path path_ = scratch_.path() / "plot.plt";
};

TEST_F(PlotFilePagesTest, PagesReadAgainFromTheFileMatchThoseRecordedWhole) {
  std::vector<std::string> warnings;
  RecordedPages recorded(ReadPages(kPlot, ViewOptions{}, &warnings));
  std::vector<std::string> file_warnings;
  auto pages = Open(PlotFilePages::kMaxHeldParts,
                    [&](std::string_view message) { file_warnings.emplace_back(message); });
  ASSERT_FALSE(pages->failed());
  // Only the constructor's pass reports warnings; the reader used for drawing drops them.
  EXPECT_EQ(file_warnings, warnings);
  ASSERT_EQ(pages->PageCount(), 3);
  ASSERT_EQ(recorded.PageCount(), 3);
  // Out of order and again, so pages are found from any page held.
  for (const int index : {2, 0, 1, 1, 2}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(pages->Landscape(index), recorded.Landscape(index));
    EXPECT_EQ(pages->Box(index)->WithMargin(0), recorded.Box(index)->WithMargin(0));
    ListPainter from_file, from_memory;
    // The second 1 in a row is replayed from memory; the other draws each read the file and
    // replace the page held.
    pages->Draw(index, from_file);
    recorded.Draw(index, from_memory);
    EXPECT_EQ(from_file.parts, from_memory.parts);
    // CI200 with its default 5 degree chords strays about 0.19 units from the circle, under the
    // limit of 4, so page 3 starts with an arc.
    EXPECT_EQ(from_file.parts.front()[0], index < 2 ? 'P' : 'A');
    EXPECT_EQ(from_file.parts.back()[0], "LSF"[index]);
    EXPECT_EQ(from_file.finished, 1);
    EXPECT_EQ(pages->HeldPage(), index);
  }
  EXPECT_TRUE(pages->Landscape(1));
}

TEST_F(PlotFilePagesTest, APageLargerThanTheBoundIsReadAgainForEveryPicture) {
  // Page 1 fits in 10 parts with its pattern, four strokes and label; page 2 does not.
  auto pages = Open(10);
  ListPainter small;
  pages->Draw(0, small);
  EXPECT_EQ(pages->HeldPage(), 0);
  for (int picture = 0; picture < 2; ++picture) {
    ListPainter large;
    pages->Draw(1, large);
    ASSERT_EQ(large.parts.size(), 41u);
    EXPECT_EQ(large.parts.front()[0], 'P');  // the pattern in force when the page began
    EXPECT_EQ(large.parts.back(), "S3900.000000,0.000000");
    EXPECT_EQ(large.finished, 1);
    // Trying to hold page 2 let go of page 1, and the overflow emptied the recording.
    EXPECT_EQ(pages->HeldPage(), -1);
  }
}

TEST_F(PlotFilePagesTest, AnEmptyFileHasNoPages) {
  { std::ofstream emptied(path_, std::ios::trunc); }
  // The first read gives 0 bytes, which is an end and no failure; with nothing drawn, no page end
  // is reported.
  auto pages = Open(PlotFilePages::kMaxHeldParts);
  EXPECT_FALSE(pages->failed());
  EXPECT_EQ(pages->PageCount(), 0);
}

}  // namespace
}  // namespace hpglview
