#include "hpglview/hpglview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "hpglview/test_support.h"

namespace hpglview {
namespace {

namespace fs = std::filesystem;

const std::string kFixture = std::string(HPGLVIEW_TESTDATA) + "/strip_chart.hpgl";

struct Outcome {
  int exit_code;
  std::string out;
  std::string err;
};

// SVG pages are drawn on a thread of their own whatever the machine, as where that pays.
Outcome RunWith(std::vector<std::string> args,
                std::uint64_t output_allowance = kOutputAllowanceBytes) {
  std::vector<std::string_view> views(args.begin(), args.end());
  std::ostringstream out, err;
  const int code = RunHpglView(views, out, err, {}, output_allowance, DrawingThread::kAlways);
  return {code, out.str(), err.str()};
}

class HpglViewTest : public ::testing::Test {
 protected:
  testing::ScratchDir scratch_;
  const fs::path& dir_ = scratch_.path();
};

TEST(PageStemTest, NamesFollowOutputOrThePlotFile) {
  const struct {
    std::string_view plot, output;
    bool output_is_directory;
    std::string_view stem;
  } kCases[] = {
      {"plot.plt", "", false, "plot"},
      {"samples/run.7.plt", "", false, "samples/run.7"},
      {"dir.d/plot", "", false, "dir.d/plot"},
      {".hidden", "", false, ".hidden"},
      {"plot.plt", "out/page.svg", false, "out/page"},
      {"plot.plt", "view", false, "view"},
      {"samples/plot.plt", "out", true, "out/plot"},
      {"samples/plot.plt", "out/", true, "out/plot"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.plot) + " " + std::string(c.output));
    EXPECT_EQ(PageStem(c.plot, c.output, c.output_is_directory), c.stem);
  }
}

TEST_F(HpglViewTest, WritesOnePageFilePerPageAndPrintsTheNames) {
  const fs::path plot = dir_ / "strip.plt";
  fs::copy_file(kFixture, plot);
  const Outcome run = RunWith({plot.string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  const std::string stem = (dir_ / "strip").string();
  EXPECT_EQ(run.out, stem + "-1.svg\n" + stem + "-2.svg\n" + stem + "-3.svg\n");
  // The files hold what the whole-plot function gives: streaming changes nothing.
  const auto whole = RenderPlot(testing::ReadFile(plot), ViewOptions{});
  ASSERT_EQ(whole.pages.size(), 3u);
  for (std::size_t i = 0; i < whole.pages.size(); ++i) {
    EXPECT_EQ(testing::ReadFile(stem + "-" + std::to_string(i + 1) + ".svg"), whole.pages[i]);
  }

  const fs::path out_dir = dir_ / "views";
  fs::create_directories(out_dir);
  EXPECT_EQ(RunWith({plot.string(), out_dir.string()})
                .out.substr(0, (out_dir / "strip-1.svg").string().size()),
            (out_dir / "strip-1.svg").string());
  EXPECT_EQ(RunWith({plot.string(), (dir_ / "x.svg").string()}).exit_code, 0);
  EXPECT_TRUE(fs::exists(dir_ / "x-3.svg"));
}

// The pixels of a PNG file, read back with cairo.
struct Picture {
  int width = 0, height = 0;
  std::map<std::uint32_t, int> pixels_per_colour;  // 0xRRGGBB
};

Picture ReadPng(const fs::path& path) {
  Picture picture;
  const auto size = testing::ForEachPixel(
      path, [&](int, int, std::uint32_t rgb) { ++picture.pixels_per_colour[rgb]; });
  picture.width = size.width;
  picture.height = size.height;
  return picture;
}

TEST_F(HpglViewTest, PngPicturesPerPageAtTheirDpiAndOnePdfForAllPages) {
  const fs::path plot = dir_ / "strip.plt";
  fs::copy_file(kFixture, plot);
  Outcome run = RunWith({plot.string(), (dir_ / "pic.png").string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string stem = (dir_ / "pic").string();
  EXPECT_EQ(run.out, stem + "-1.png\n" + stem + "-2.png\n" + stem + "-3.png\n");
  // A4 at 150 dpi; pen 1 black, pen 2 (the title) red, pen 3 green on white.
  Picture page = ReadPng(stem + "-1.png");
  EXPECT_EQ(page.width, 1241);
  EXPECT_EQ(page.height, 1754);
  EXPECT_GT(page.pixels_per_colour[0xFFFFFF], page.width * page.height / 2);
  for (const std::uint32_t pen : {0x000000u, 0xFF0000u, 0x008000u, 0x0000FFu}) {
    EXPECT_GT(page.pixels_per_colour[pen], 100) << std::hex << pen;
  }

  // Turned a quarter turn at 50 dpi: landscape.
  run = RunWith({"--rotate=90", "--dpi=50", plot.string(), (dir_ / "turned.png").string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const Picture turned = ReadPng(dir_ / "turned-1.png");
  EXPECT_EQ(turned.width, 585);
  EXPECT_EQ(turned.height, 414);

  run = RunWith({plot.string(), (dir_ / "all.pdf").string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, (dir_ / "all.pdf").string() + "\n");
  const std::string pdf = testing::ReadFile(dir_ / "all.pdf");
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
  // --format wins over the ending; nothing but the finished files is left behind.
  run = RunWith({"--format=pdf", plot.string(), (dir_ / "doc").string()});
  EXPECT_EQ(run.out, (dir_ / "doc.pdf").string() + "\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"all.pdf", "doc.pdf", "pic-1.png", "pic-2.png",
                                             "pic-3.png", "strip.plt", "turned-1.png",
                                             "turned-2.png", "turned-3.png"}));
}

TEST_F(HpglViewTest, APageOfGreysIsAGreyPngOfTheSamePixels) {
  // The same drawing in black, once alone and once with a red dot in a corner; at 50 dpi a
  // row is 414 pixels, so that each grey row ends in padding.
  const std::string black = "IN;SP1;PA1000,1000;PD6000,9000,1000,9000;PU;PA3000,3000;CI1500;LBgrey\x03;";
  std::ofstream(dir_ / "grey.plt") << black;
  std::ofstream(dir_ / "colour.plt") << black + "SP2;PA7000,500;PD7000,500;";
  for (const char* name : {"grey", "colour"}) {
    const Outcome run = RunWith({"--dpi=50", (dir_ / (std::string(name) + ".plt")).string(),
                                 (dir_ / (std::string(name) + ".png")).string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  // The colour type in the header: 0 grey, 2 red, green and blue.
  EXPECT_EQ(testing::ReadFile(dir_ / "grey-1.png").at(25), 0);
  EXPECT_EQ(testing::ReadFile(dir_ / "colour-1.png").at(25), 2);
  std::map<std::pair<int, int>, std::uint32_t> grey;
  const auto size = testing::ForEachPixel(dir_ / "grey-1.png",
                                          [&](int x, int y, std::uint32_t rgb) { grey[{x, y}] = rgb; });
  EXPECT_EQ(size.width, 414);
  int red = 0, same = 0, dark = 0;
  testing::ForEachPixel(dir_ / "colour-1.png", [&](int x, int y, std::uint32_t rgb) {
    const std::uint32_t other = grey[{x, y}];
    if ((rgb & 0xFF) * 0x010101u != rgb) {
      ++red;
      EXPECT_EQ(other, 0xFFFFFFu) << x << "," << y;
    } else {
      same += other == rgb ? 1 : 0;
      dark += rgb < 0x808080u ? 1 : 0;
    }
  });
  EXPECT_GT(red, 0);
  EXPECT_EQ(same + red, size.width * size.height);
  EXPECT_GT(dark, 500) << "the drawing";
}

// The pixels of a picture of an upright A4 sheet, looked up by plotter units: the sheet's
// top-left corner is the plotter's (-240, 11380).
class A4Picture {
 public:
  A4Picture(const fs::path& png, double dpi) : dpi_(dpi) {
    testing::ForEachPixel(png, [&](int x, int y, std::uint32_t rgb) { pixels_[{x, y}] = rgb; });
  }
  std::uint32_t operator()(double ux, double uy) const {
    const auto it = pixels_.find({static_cast<int>((ux + 240) * dpi_ / 1016),
                                  static_cast<int>((11380 - uy) * dpi_ / 1016)});
    return it == pixels_.end() ? 0xFFFFFFFFu : it->second;
  }

 private:
  double dpi_;
  std::map<std::pair<int, int>, std::uint32_t> pixels_;
};

TEST_F(HpglViewTest, AFillPaintedAgainAndAgainStillCoversWhatIsDrawnBetweenItsRepeats) {
  // 60 circles (4,380 points) shaded by half, filled 40 times, then a red line across them,
  // then filled 40 times again: the fill soon changes no pixel, and the line under it
  // must be covered all the same.
  std::string plot = "IN;SP1;PA4000,5000;PM0;";
  for (int i = 0; i < 60; ++i) plot += "CI" + std::to_string(1000 + 10 * i) + ";";
  plot += "PM2;FT10,50;";
  for (int i = 0; i < 40; ++i) plot += "FP1;";
  plot += "SP2;PW2;PU2000,5000;PD6000,5000;SP1;";
  for (int i = 0; i < 40; ++i) plot += "FP1;";
  const fs::path file = dir_ / "again.plt";
  std::ofstream(file) << plot;
  const Outcome run = RunWith({"--dpi=50", file.string(), (dir_ / "again.png").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const A4Picture at(dir_ / "again-1.png", 50);
  EXPECT_LT(at(4500, 5000) >> 16 & 0xFF, 0x40u) << "the line is covered inside the fill";
  EXPECT_EQ(at(2100, 5000), 0xFF0000u) << "and red outside it";
}

TEST_F(HpglViewTest, AFillAndItsEdgesInTurnAreEachPaintedAgainFromTheirOwnDrawing) {
  // 60 circles (4,380 points) filled in black and edged in red by turns, ending with the
  // edges: inside the smallest circle the fill shows, on a circle the red edge.
  std::string plot = "IN;PA4000,5000;PM0;";
  for (int i = 0; i < 60; ++i) plot += "CI" + std::to_string(1000 + 10 * i) + ";";
  plot += "PM2;PW1;";
  for (int i = 0; i < 6; ++i) plot += "SP1;FP1;SP2;EP;";
  const fs::path file = dir_ / "turns.plt";
  std::ofstream(file) << plot;
  const Outcome run = RunWith({"--dpi=50", file.string(), (dir_ / "turns.png").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const A4Picture at(dir_ / "turns-1.png", 50);
  EXPECT_EQ(at(4200, 5000), 0x000000u) << "the fill";
  EXPECT_EQ(at(5590, 5000), 0xFF0000u) << "the outermost edge";
}

TEST_F(HpglViewTest, CirclesInPicturesAreRoundAndThePaperCutsTheDrawing) {
  // A circle of radius 2000 around (4000, 4000), and a line running off the sheet's right
  // edge (x = 8160). At 50 dpi a unit is 50 / 1016 pixels and the sheet's top-left corner
  // is the plotter's (-240, 11380).
  const fs::path plot = dir_ / "circle.plt";
  std::ofstream(plot) << "IN;SP1;PW0.5;PA4000,4000;CI2000,0.5;PU0,2000;PD20000,2000;";
  const Outcome run = RunWith({"--dpi=50", plot.string(), (dir_ / "circle.png").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const A4Picture at(dir_ / "circle-1.png", 50);
  auto dark = [](std::uint32_t rgb) { return (rgb & 0xFF) < 0x80; };
  for (const double deg : {0.0, 45.0, 90.0, 135.0, 200.0, 290.0}) {
    SCOPED_TRACE(deg);
    const double a = deg * 3.14159265358979 / 180;
    EXPECT_TRUE(dark(at(4000 + 2000 * std::cos(a), 4000 + 2000 * std::sin(a))));
  }
  EXPECT_EQ(at(4000, 4000), 0xFFFFFFu);
  EXPECT_TRUE(dark(at(8000, 2000)));
  EXPECT_EQ(testing::ForEachPixel(dir_ / "circle-1.png", [](int, int, std::uint32_t) {}).width,
            414);  // 210 mm: the sheet, not the line's length
}

TEST_F(HpglViewTest, PicturesDrawLinePatternsAsDashesAndFillsInThePensColour) {
  // A red line along y = 4000 from x = 0 to 8000 in dashes of 10 mm (400 units) and gaps as
  // long, starting with a dash; at 50 dpi a unit is 50 / 1016 pixels. Below it a blue
  // square with a square hole.
  const fs::path plot = dir_ / "dashes.plt";
  std::ofstream(plot) << "IN;PC1,255,0,0;SP1;PW1;LT2,20,1;PA0,4000;PD8000,4000;"
                         "SP2;PC2,0,0,255;PU0,0;PM0;PD3000,0,3000,3000,0,3000;PM1;"
                         "PU1000,1000;PD2000,1000,2000,2000,1000,2000;PM2;FP;";
  const Outcome run = RunWith({"--dpi=50", plot.string(), (dir_ / "dashes.png").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const A4Picture at(dir_ / "dashes-1.png", 50);
  for (int dash = 0; dash < 10; ++dash) {
    SCOPED_TRACE(dash);
    EXPECT_EQ(at(800 * dash + 200, 4000), 0xFF0000u);
    EXPECT_EQ(at(800 * dash + 600, 4000), 0xFFFFFFu);
  }
  EXPECT_EQ(at(500, 500), 0x0000FFu);
  EXPECT_EQ(at(2500, 2500), 0x0000FFu);
  EXPECT_EQ(at(1500, 1500), 0xFFFFFFu);
  EXPECT_EQ(at(3500, 1500), 0xFFFFFFu);
}

TEST_F(HpglViewTest, PicturesDrawHatchingAsThePensStrokes) {
  // Hatching 200 units apart over a square with a square hole, on A4 and on a fitted page: the
  // very picture of its lines drawn as strokes, round tips and all.
  const std::string hatched =
      "SP2;PA1000,1000;FT3,200;PM0;PD3000,1000,3000,3000,1000,3000;PM1;PU1500,1500;"
      "PD2500,1500,2500,2500,1500,2500;PM2;FP;";
  std::string stroked = "SP2;";
  for (int y = 1000; y < 3000; y += 200) {
    const std::string at = "," + std::to_string(y) + ";";
    for (const char* x : {"PU1000", "PD1500", "PU2500", "PD3000"}) {
      if ((y < 1500 || y > 2500) && x[3] == '5') continue;  // the hole's edges, where it lies
      stroked.append(x).append(at);
    }
  }
  for (const char* paper : {"--paper=a4", "--paper=fit"}) {
    SCOPED_TRACE(paper);
    std::vector<std::string> pictures;
    for (const std::string& plot : {hatched, stroked}) {
      const std::string name = "plot" + std::to_string(pictures.size());
      std::ofstream(dir_ / (name + ".plt")) << plot;
      const Outcome run = RunWith({"--dpi=100", paper, (dir_ / (name + ".plt")).string(), (dir_ / (name + ".png")).string()});
      ASSERT_EQ(run.exit_code, 0) << run.err;
      pictures.push_back(testing::ReadFile((dir_ / (name + "-1.png")).string()));
      ASSERT_FALSE(pictures.back().empty());
    }
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the pictures differ";
  }
}

TEST_F(HpglViewTest, LandscapePclLaysTheSheetOnItsSideInEveryFormat) {
  // PCL's landscape page, then portrait again after the reset for the second page. The
  // line to x = 11000 lies beyond an upright sheet's edge (8160) but on a landscape one.
  const fs::path plot = dir_ / "wide.pcl";
  std::ofstream(plot) << "\x1b" "E\x1b&l1O\x1b%0BIN;SP1;PA0,0;PD11000,7000;PU;\x1b%0A"
                      << "\x1b" "E\x1b&l0O\x1b%0BIN;SP1;PA0,0;PD7000,10000;PU;\x1b%0A\x1b" "E";
  Outcome run = RunWith({"--dpi=50", plot.string(), (dir_ / "wide.png").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::map<std::pair<int, int>, std::uint32_t> pixels;
  const auto first = testing::ForEachPixel(
      dir_ / "wide-1.png", [&](int x, int y, std::uint32_t rgb) { pixels[{x, y}] = rgb; });
  EXPECT_EQ(first.width, 585);  // 297 mm by 210 mm
  EXPECT_EQ(first.height, 414);
  // Near the line's far end, (10900, 6936): pixel x (10900 + 240) * 50 / 1016 = 548, y
  // (7900 - 6936) * 50 / 1016 = 47, the landscape sheet's top edge being y = 7900.
  int drawn = 0;
  for (int y = 44; y <= 50; ++y) drawn += pixels[{548, y}] != 0xFFFFFFu;
  EXPECT_GT(drawn, 0);
  const auto second = testing::ForEachPixel(dir_ / "wide-2.png", [](int, int, std::uint32_t) {});
  EXPECT_EQ(second.width, 414);
  EXPECT_EQ(second.height, 585);

  run = RunWith({plot.string(), (dir_ / "wide.svg").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(testing::ReadFile(dir_ / "wide-1.svg").find("width=\"297mm\" height=\"210mm\""),
            std::string::npos);
  EXPECT_NE(testing::ReadFile(dir_ / "wide-2.svg").find("width=\"210mm\" height=\"297mm\""),
            std::string::npos);
}

TEST_F(HpglViewTest, ACoordinateSystemTurnedByRoLooksAsThePageTurnedBack) {
  // With the page fitted to the drawing, RO90 (turning the drawing anticlockwise) draws
  // what --rotate=270 (turning the page anticlockwise) shows: strokes, arcs and labels.
  const std::string drawing =
      "SP1;PW.5;PA0,0;PD3000,0,3000,2000;PU;PA1000,1000;CI500;SP2;PA300,1500;SI.3,.4;LO4;"
      "LBRO 90\x03PA2500,500;DI1,1;LBup\x03";
  std::ofstream(dir_ / "turned.plt") << "IN;RO90;" << drawing;
  std::ofstream(dir_ / "plain.plt") << "IN;" << drawing;
  Outcome run = RunWith({"--paper=fit", "--dpi=50", (dir_ / "turned.plt").string(),
                         (dir_ / "turned.png").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  run = RunWith({"--paper=fit", "--dpi=50", "--rotate=270", (dir_ / "plain.plt").string(),
                 (dir_ / "plain.png").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::map<std::pair<int, int>, std::uint32_t> plain;
  const auto size = testing::ForEachPixel(
      dir_ / "plain-1.png", [&](int x, int y, std::uint32_t rgb) { plain[{x, y}] = rgb; });
  int inked = 0, different = 0;
  const auto turned = testing::ForEachPixel(dir_ / "turned-1.png", [&](int x, int y, std::uint32_t rgb) {
    const std::uint32_t other = plain[{x, y}];
    inked += rgb != 0xFFFFFFu;
    // Anti-aliasing may differ by a shade where the two computations round apart.
    for (int shift = 0; shift < 24; shift += 8) {
      const int a = static_cast<int>((rgb >> shift) & 0xFF), b = static_cast<int>((other >> shift) & 0xFF);
      if (std::abs(a - b) > 48) {
        ++different;
        break;
      }
    }
  });
  EXPECT_EQ(turned.width, size.width);
  EXPECT_EQ(turned.height, size.height);
  EXPECT_GT(inked, 500);
  EXPECT_LE(different, inked / 100);
}

// The number after `key` in `text` from `from` on; -1 when there is none.
long NumberAfter(const std::string& text, std::string_view key, std::size_t from = 0) {
  const std::size_t at = text.find(key, from);
  if (at == std::string::npos) return -1;
  return std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

// The objects that a PDF's object streams hold, by number: their place in their stream and
// their text.
struct GatheredObject {
  long place;
  std::string text;
};
std::map<long, GatheredObject> GatheredObjects(const std::string& pdf) {
  std::map<long, GatheredObject> objects;
  for (std::size_t at = pdf.find("/Type/ObjStm"); at != std::string::npos;
       at = pdf.find("/Type/ObjStm", at + 1)) {
    const std::size_t data_start = pdf.find(">>\nstream\n", at) + 10;
    const long count = NumberAfter(pdf, "/N ", at);
    const long first = NumberAfter(pdf, "/First ", at);
    const std::string packed = pdf.substr(data_start, static_cast<std::size_t>(NumberAfter(pdf, "/Length ", pdf.rfind("<<", at))));
    std::string data(packed.size() * 50 + 1024, '\0');
    uLongf size = static_cast<uLongf>(data.size());
    if (uncompress(reinterpret_cast<Bytef*>(data.data()), &size,
                   reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size())) != Z_OK) {
      ADD_FAILURE() << "an object stream that does not inflate";
      return objects;
    }
    data.resize(size);
    std::istringstream numbers(data.substr(0, static_cast<std::size_t>(first)));
    std::vector<std::pair<long, std::size_t>> entries(static_cast<std::size_t>(count));
    for (auto& [number, offset] : entries) numbers >> number >> offset;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::size_t from = static_cast<std::size_t>(first) + entries[i].second;
      const std::size_t to = i + 1 < entries.size() ? static_cast<std::size_t>(first) + entries[i + 1].second : data.size();
      objects[entries[i].first] = {static_cast<long>(i), data.substr(from, to - from)};
    }
  }
  return objects;
}

TEST_F(HpglViewTest, FittedPicturesGetEachPagesBoxBeforeItIsDrawn) {
  // At 127 dpi a pixel is 0.2 mm, 8 units; a box is the drawing, the pen's half
  // width (7 units) and a 1 mm margin. Page 1 is long enough that the first pass reads it
  // in many blocks before page 1 is drawn.
  const fs::path plot = dir_ / "fit.plt";
  {
    std::ofstream out(plot);
    out << "IN;SP1;PD;";
    for (int i = 0; i < 30000; ++i) out << "PA0,0,4000,0;";
    out << "PG;PU0,0;CI2000;PG;PU0,0;PD;PA1000,3000;PG;";
  }
  Outcome run =
      RunWith({"--paper=fit", "--dpi=127", plot.string(), (dir_ / "fit.png").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const struct {
    const char* name;
    int width, height;
  } kPages[] = {{"fit-1.png", 512, 12}, {"fit-2.png", 512, 512}, {"fit-3.png", 137, 387}};
  for (const auto& page : kPages) {
    SCOPED_TRACE(page.name);
    const auto size = testing::ForEachPixel(dir_ / page.name, [](int, int, std::uint32_t) {});
    EXPECT_EQ(size.width, page.width);
    EXPECT_EQ(size.height, page.height);
  }
  run = RunWith({"--paper=fit", plot.string(), (dir_ / "fit.pdf").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The first page's size is the page tree's; the others' are in their pages, gathered.
  std::string pdf = testing::ReadFile(dir_ / "fit.pdf");
  for (const auto& [number, object] : GatheredObjects(pdf)) pdf += object.text;
  EXPECT_NE(pdf.find("/MediaBox [0 0 290.126 6.661]"), std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox [0 0 290.126 290.126]"), std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox [0 0 77.528 219.26]"), std::string::npos);
}

// What a PDF's index and streams showed: every object the index leads to is where it says,
// the free numbers form one list, and every stream ends where its length, stated or given by
// reference, says.
struct PdfCensus {
  int pages = 0;     // page dictionaries
  int streams = 0;
  int referred = 0;  // streams whose length is an object of its own
  int free = 0;      // numbers with no object
};

void CheckPdfIndex(const std::string& pdf, PdfCensus& census) {
  census = {};
  // The index: a stream of rows of a type, an offset and a generation, each row stored as
  // its difference from the one before.
  const long start = NumberAfter(pdf, "startxref\n", pdf.rfind("startxref"));
  ASSERT_GT(start, 0);
  const auto index = static_cast<std::size_t>(start);
  const std::size_t dictionary_end = pdf.find(">>\nstream\n", index);
  const std::string dictionary = pdf.substr(index, dictionary_end - index);
  ASSERT_NE(dictionary.find("/Type/XRef"), std::string::npos) << dictionary;
  const long offset_bytes = NumberAfter(dictionary, "/W[1 ");
  const long columns = NumberAfter(dictionary, "/Columns ");
  const long objects = NumberAfter(dictionary, "/Size ");
  ASSERT_EQ(columns, 1 + offset_bytes + 2);
  std::vector<unsigned char> rows(static_cast<std::size_t>(objects * (columns + 1)));
  uLongf size = static_cast<uLongf>(rows.size());
  const std::string packed = pdf.substr(dictionary_end + 10, static_cast<std::size_t>(NumberAfter(dictionary, "/Length ")));
  ASSERT_EQ(uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                       static_cast<uLong>(packed.size())),
            Z_OK);
  ASSERT_EQ(size, rows.size());
  std::vector<unsigned char> row(static_cast<std::size_t>(columns), 0);
  std::vector<std::size_t> offsets;
  std::map<long, long> next_free;  // by free number
  const std::map<long, GatheredObject> gathered = GatheredObjects(pdf);
  for (long object = 0; object < objects; ++object) {
    const unsigned char* stored = &rows[static_cast<std::size_t>(object * (columns + 1))];
    ASSERT_EQ(stored[0], 2) << "the up filter";
    std::uint64_t offset = 0, generation = 0;
    for (long i = 0; i < columns; ++i) {
      row[static_cast<std::size_t>(i)] = static_cast<unsigned char>(row[static_cast<std::size_t>(i)] + stored[1 + i]);
      if (i >= 1 && i <= offset_bytes) offset = offset << 8 | row[static_cast<std::size_t>(i)];
      if (i > offset_bytes) generation = generation << 8 | row[static_cast<std::size_t>(i)];
    }
    offsets.push_back(offset);
    if (row[0] == 2) {
      // In an object stream: its number and the object's place in it.
      const auto found = gathered.find(object);
      ASSERT_NE(found, gathered.end()) << "object " << object;
      EXPECT_EQ(found->second.place, static_cast<long>(generation)) << "object " << object;
      census.pages += found->second.text.starts_with("<</Type/Page/") ? 1 : 0;
      continue;
    }
    if (row[0] == 0) {
      next_free[object] = static_cast<long>(offset);
      continue;
    }
    ASSERT_NE(object, 0);
    ASSERT_EQ(row[0], 1) << "object " << object;
    const std::string head = std::to_string(object) + " 0 obj\n";
    ASSERT_EQ(pdf.compare(offset, head.size(), head), 0) << "object " << object << " at " << offset;
    census.pages += pdf.compare(offset + head.size(), 13, "<</Type/Page/") == 0 ? 1 : 0;
  }
  // The free list starts at object 0 and takes in every free number once.
  ASSERT_TRUE(next_free.contains(0));
  census.free = static_cast<int>(next_free.size()) - 1;
  long at = next_free[0];
  for (int step = 0; step < census.free; ++step) {
    ASSERT_TRUE(next_free.contains(at) && at != 0) << "free list at " << at;
    at = next_free[at];
  }
  EXPECT_EQ(at, 0) << "the free list ends";
  for (std::size_t at_stream = pdf.find(">>\nstream\n"); at_stream != std::string::npos;
       at_stream = pdf.find(">>\nstream\n", at_stream + 1)) {
    const std::size_t object_start = pdf.rfind(" 0 obj\n", at_stream);
    long length = NumberAfter(pdf, "/Length ", object_start);
    const std::size_t after_number = pdf.find_first_not_of("0123456789", pdf.find("/Length ", object_start) + 8);
    if (pdf.compare(after_number, 4, " 0 R") == 0) {
      ++census.referred;
      length = NumberAfter(pdf, " 0 obj\n", offsets[static_cast<std::size_t>(length)]);
    }
    ASSERT_EQ(pdf.compare(at_stream + 10 + static_cast<std::size_t>(length), 10, "\nendstream"), 0)
        << "the stream at " << at_stream;
    ++census.streams;
  }
}

TEST_F(HpglViewTest, APdfsIndexAndStreamLengthsLeadToEveryObjectAndTheEndOfEveryStream) {
  // A page too long to hold whole, states its length after it; two short pages of one size
  // share their setup; a fitted page of its own size.
  const fs::path plot = dir_ / "pages.plt";
  {
    std::ofstream out(plot);
    out << "IN;SP1;PD;";
    for (int i = 0; i < 30000; ++i) out << "PA" << i % 7000 << "," << i % 9000 << ";";
    out << "PG;PU0,0;CI2000;PG;PU0,0;PD0,0;PG;SP2;PA0,0;LBab\x03;PG;";
  }
  for (const char* paper : {"--paper=a4", "--paper=fit"}) {
    SCOPED_TRACE(paper);
    const Outcome run = RunWith({paper, plot.string(), (dir_ / "pages.pdf").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    PdfCensus census;
    ASSERT_NO_FATAL_FAILURE(CheckPdfIndex(testing::ReadFile(dir_ / "pages.pdf"), census));
    EXPECT_GE(census.streams, 4);
    EXPECT_EQ(census.pages, 4);
    EXPECT_EQ(census.referred, 1) << "only the long page's";
    EXPECT_EQ(census.free, 0);
  }
}

TEST_F(HpglViewTest, AFailedPdfLeavesNoFile) {
  const Outcome run = RunWith({kFixture, (dir_ / "missing" / "all.pdf").string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "hpglview: cannot write '" + (dir_ / "missing" / "all.pdf").string() +
                         "': No such file or directory\n");
  std::ofstream(dir_ / "empty.plt") << "IN;SP1;";
  const Outcome empty = RunWith({(dir_ / "empty.plt").string(), (dir_ / "empty.pdf").string()});
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_NE(empty.err.find("nothing is drawn; no page written"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Every file in the directory, by name.
std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(HpglViewTest, PagesThatWouldPassTheBarOnOutputStopTheRunAndThoseBeforeStay) {
  // A light page, one that writes far more than 32 bytes per byte read (a polygon of
  // different circles the paper cuts, filled), and a light one again. Without an allowance
  // the heavy page passes the bar; with the usual one all is written.
  const std::string light = "IN;SP1;PA0,0;PD2000,2000;PG;";
  std::string heavy = "SP1;PA4000,5000;PM0;";
  for (int i = 0; i < 100; ++i) heavy += "CI" + std::to_string(4300 + i) + ";";
  heavy += "PM2;FP;PG;";
  const std::string last = "PA0,0;PD100,100;PG;";
  const auto stopped_at = [](int page) {
    return ": page " + std::to_string(page) +
           " and those after it are not written: the pages would be more than 32 times the size "
           "of the plot\n";
  };
  const struct {
    std::string_view name;
    std::string plot, format;
    std::uint64_t allowance;
    int exit_code;
    std::vector<std::string> files;  // besides the plot
    std::string err;                 // after the plot's name
  } kCases[] = {
      {"svg", light + heavy + last, "svg", 0, 1, {"p-1.svg"}, stopped_at(2)},
      {"pdf", light + heavy + last, "pdf", 0, 1, {"p.pdf"}, stopped_at(2)},
      {"svg first", heavy + last, "svg", 0, 1, {}, stopped_at(1)},
      {"pdf first", heavy + last, "pdf", 0, 1, {}, stopped_at(1)},
      {"png has no bar", light + heavy + last, "png", 0, 0, {"p-1.png", "p-2.png", "p-3.png"}, ""},
      {"svg allowed", light + heavy + last, "svg", kOutputAllowanceBytes, 0, {"p-1.svg", "p-2.svg", "p-3.svg"}, ""},
      {"pdf allowed", light + heavy + last, "pdf", kOutputAllowanceBytes, 0, {"p.pdf"}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const testing::ScratchDir scratch;
    const fs::path plot = scratch.path() / "p.plt";
    std::ofstream(plot, std::ios::binary) << c.plot;
    const Outcome run = RunWith({"--format=" + c.format, plot.string()}, c.allowance);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.err, c.err.empty() ? "" : "hpglview: " + plot.string() + c.err);
    // Nothing else is left, no temporary file either.
    std::vector<std::string> files = c.files;
    files.push_back("p.plt");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(FilesIn(scratch.path()), files);
    std::string listed;
    for (const std::string& file : c.files) listed += (scratch.path() / file).string() + "\n";
    EXPECT_EQ(run.out, listed);
    const RenderedPlot whole = RenderPlot(c.plot);
    if (c.format == "svg") {
      ASSERT_LE(c.files.size(), whole.pages.size());
      for (std::size_t i = 0; i < c.files.size(); ++i) {
        EXPECT_EQ(testing::ReadFile(scratch.path() / c.files[i]), whole.pages[i]) << "page " << i + 1;
      }
    }
    if (c.format == "pdf" && !c.files.empty()) {
      PdfCensus census;
      ASSERT_NO_FATAL_FAILURE(CheckPdfIndex(testing::ReadFile(scratch.path() / "p.pdf"), census));
      EXPECT_EQ(census.pages, c.exit_code == 0 ? 3 : 1);
    }
  }
}

TEST_F(HpglViewTest, OurStripChartHasItsPagesPensAndFrame) {
  const auto sink = testing::Interpret(testing::ReadFile(kFixture));
  ASSERT_EQ(sink.pages.size(), 3u);
  // Records per page 13, 13 and 4; pens 3 to 6 draw one stroke per record and column,
  // except for record 13, whose readings of 40 leave a gap. Pen 1 draws the frame (4 edges
  // and 10 lines per column) and the marker of a page's first record, pen 6 later markers.
  const std::map<int, int> kStrokesPerPen[] = {
      {{1, 4 + 4 * 10 + 1}, {3, 13}, {4, 13}, {5, 13}, {6, 13 + 1}},
      {{1, 4 + 4 * 10 + 1}, {3, 12}, {4, 12}, {5, 12}, {6, 12}},
      {{1, 4 + 4 * 10}, {3, 4}, {4, 4}, {5, 4}, {6, 4}},
  };
  for (std::size_t p = 0; p < sink.pages.size(); ++p) {
    SCOPED_TRACE(p + 1);
    const auto census = testing::TakeCensus(sink.pages[p]);
    EXPECT_EQ(census.strokes_per_pen, kStrokesPerPen[p]);
    EXPECT_EQ(census.frame_min, (Point{0, 0}));
    EXPECT_EQ(census.frame_max, (Point{7923, 10866}));
    // Title (pen 2) on full pages, footer on the last; both in umlauts of code page 437.
    const auto& labels = sink.pages[p].labels;
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.back().run.pen, 2);
    EXPECT_EQ(labels.back().text.rfind("K\x81hlhaus M\x94hren \x84", 0), 0u);
    EXPECT_EQ(labels.back().run.origin.x, p + 1 < sink.pages.size() ? 7900 : 7850);
  }
}

TEST(SamplePlotTest, OnePageWithTheFrameAndAStrokePerRecordAndColumn) {
  const std::string plot = testing::ReadFile(HPGLVIEW_SAMPLE_PLOT);
  ASSERT_FALSE(plot.empty()) << "no sample plot at " << HPGLVIEW_SAMPLE_PLOT;
  const auto sink = testing::Interpret(plot);
  ASSERT_EQ(sink.pages.size(), 1u);
  // 300 records; column 4 (pen 6) has readings of 40 and more that leave gaps, and pen 6
  // also draws the marker lines; pen 1 draws the 4 frame edges and 40 scale and grid lines.
  const auto census = testing::TakeCensus(sink.pages[0]);
  EXPECT_EQ(census.strokes_per_pen,
            (std::map<int, int>{{1, 44}, {3, 300}, {4, 300}, {5, 300}, {6, 281}}));
  EXPECT_EQ(census.frame_min, (Point{0, 0}));
  EXPECT_EQ(census.frame_max, (Point{7923, 10866}));
  const auto& footer = sink.pages[0].labels.back();
  EXPECT_EQ(footer.run.pen, 2);
  EXPECT_EQ(footer.run.origin, (Point{7850, 400}));
  EXPECT_DOUBLE_EQ(footer.run.height_cm, 0.25);
  EXPECT_NE(footer.text.find(" bis "), std::string::npos);
}

TEST_F(HpglViewTest, UnreadableFileFailsWithAClearMessage) {
  const std::string missing = (dir_ / "missing.plt").string();
  Outcome run = RunWith({missing});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "hpglview: cannot open '" + missing + "': No such file or directory\n");
  EXPECT_EQ(run.out, "");

  run = RunWith({dir_.string()});  // a directory opens but cannot be read
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("cannot read"), std::string::npos) << run.err;
}

TEST_F(HpglViewTest, UnwritablePageFailsAndStops) {
  const Outcome run = RunWith({kFixture, (dir_ / "no" / "such" / "dir" / "page").string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("cannot write '"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

TEST_F(HpglViewTest, NeverWritesAPageOverThePlotFile) {
  const fs::path plot = dir_ / "view-2.svg";
  fs::copy_file(kFixture, plot);
  const Outcome run = RunWith({plot.string(), (dir_ / "view").string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, (dir_ / "view-1.svg").string() + "\n");
  EXPECT_EQ(run.err, "hpglview: page 2 would overwrite the plot file '" +
                         (dir_ / "view-2.svg").string() + "'; choose another OUTPUT\n");
  EXPECT_EQ(testing::ReadFile(plot), testing::ReadFile(kFixture));
}

TEST_F(HpglViewTest, WarnsOnceAboutAnUnknownInstructionAndDrawsTheRest) {
  const fs::path plot = dir_ / "odd.hpgl";
  std::ofstream(plot) << "IN;XX1;PA0,0;PD;PA10,10;XX2;PU;";
  const Outcome run = RunWith({plot.string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "hpglview: " + plot.string() +
                         ": warning: XX: unknown instruction skipped (first at byte 3)\n");
  EXPECT_TRUE(fs::exists(dir_ / "odd-1.svg"));

  std::ofstream(plot, std::ios::trunc) << "IN;SP1;";
  const Outcome empty = RunWith({plot.string()});
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_EQ(empty.out, "");
  EXPECT_NE(empty.err.find("nothing is drawn; no page written"), std::string::npos);
}

TEST_F(HpglViewTest, AFileThatIsNoPlotGetsOneLineAndExitOneAndNothingIsWritten) {
  std::string binary;
  for (int i = 0; i < 5000; ++i) binary += static_cast<char>((i * 7919) % 256);
  const struct {
    const char* name;
    std::string content;
  } kCases[] = {
      {"notes.txt",
       "Notes from Monday\n\nIn the spring we plotted the pressure logs, split into pages by\n"
       "week. Speed and pen force were set in the plotter's panel; please label each sheet\n"
       "with the date, and send the drawings to Dieter in Bonn before Friday.\n"},
      {"blob.bin", binary},
      {"empty.plt", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / c.name;
    std::ofstream(file, std::ios::binary) << c.content;
    for (const char* output : {"out.svg", "out.pdf"}) {
      const Outcome run = RunWith({file.string(), (dir_ / output).string()});
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "hpglview: " + file.string() + ": not an HP-GL plot file\n");
    }
    fs::remove(file);
    EXPECT_TRUE(fs::is_empty(dir_));
  }
}

TEST(HpglViewUsageTest, HelpVersionAndWrongUsage) {
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string_view out_start, err_start;
  } kCases[] = {
      {{"--help"}, 0, "Usage: hpglview [OPTION]... PLOTFILE [OUTPUT]\n", ""},
      {{"-h"}, 0, "Usage: hpglview [OPTION]... PLOTFILE [OUTPUT]\n", ""},
      {{"--version"}, 0, "hpglview 1.0\n", ""},
      {{}, 2, "", "Usage: hpglview [OPTION]... PLOTFILE [OUTPUT]\n"},
      {{"a", "b", "c"}, 2, "", "Usage: hpglview [OPTION]... PLOTFILE [OUTPUT]\n"},
      {{"--bogus", "a"}, 2, "", "hpglview: unknown option '--bogus'\n"},
      {{"a", "-x"}, 2, "", "hpglview: unknown option '-x'\n"},
      {{"a", "--dpi"}, 2, "", "hpglview: option '--dpi' needs a value\n"},
      {{"--paper", "b5", "a"}, 2, "", "hpglview: invalid value 'b5' for --paper"},
      {{"--", "-x", "b", "c"}, 2, "", "Usage: hpglview [OPTION]... PLOTFILE [OUTPUT]\n"},
      {{"--paper=b5", "a"}, 2, "", "hpglview: invalid value 'b5' for --paper; choose a4, a3, letter or fit\n"},
      {{"--rotate=45", "a"}, 2, "", "hpglview: invalid value '45' for --rotate; choose 0, 90, 180 or 270\n"},
      {{"--rotate=", "a"}, 2, "", "hpglview: invalid value '' for --rotate"},
      {{"--dpi=0", "a"}, 2, "", "hpglview: invalid value '0' for --dpi"},
      {{"--format=gif", "a"}, 2, "", "hpglview: invalid value 'gif' for --format"},
      {{"--charset=ebcdic", "a"}, 2, "", "hpglview: invalid value 'ebcdic' for --charset"},
      {{"-"}, 2, "", "hpglview: name an OUTPUT when the plot comes from standard input\n"},
      {{"--window", "a", "b"}, 2, "", "Usage: hpglview"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    const Outcome run = RunWith(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out.substr(0, c.out_start.size()), c.out_start);
    EXPECT_EQ(run.err.substr(0, c.err_start.size()), c.err_start);
    if (c.out_start.empty()) {
      EXPECT_EQ(run.out, "");
    }
    if (c.err_start.empty()) {
      EXPECT_EQ(run.err, "");
    }
  }
}

}  // namespace
}  // namespace hpglview
