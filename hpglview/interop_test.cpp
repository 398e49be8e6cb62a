// Our strokes against those of hp2xx, a converter none of us wrote, on files it can read:
// gnuplot's HP-GL output and our strip chart with its label sizes in a form hp2xx accepts.
// Our SVG pages rendered by librsvg: shapes drawn by reference give the pixels of strokes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hpglview/hpglview.h"
#include "hpglview/pdf_document.h"
#include "hpglview/picture_sink.h"
#include "hpglview/plotter.h"
#include "hpglview/svg_page.h"
#include "hpglview/test_support.h"
#include "testing/tools.h"

namespace hpglview {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

bool Near(Point a, Point b) { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; }

struct Segment {
  Point from, to;
};

// The segments of hp2xx's EPS page in plotter units. hp2xx writes each polyline as
// "x y M" and then "x y D" per point in millimetres, starting with a D on the M point
// itself; a polyline of just that point is a dot. Its origin is the low corner of the
// coordinate range it reports in its log.
std::vector<Segment> ReadEpsSegments(const std::string& eps, Point range_min) {
  std::vector<Segment> segments;
  std::vector<double> numbers;
  std::vector<Point> polyline;
  auto flush = [&] {
    // Drop the opening D on the M point (the two may differ in the last printed digit),
    // unless it is all there is: then it is a dot.
    if (polyline.size() >= 3 && Near(polyline[1], polyline[0])) polyline.erase(polyline.begin());
    for (std::size_t i = 1; i < polyline.size(); ++i) {
      segments.push_back({polyline[i - 1], polyline[i]});
    }
    polyline.clear();
  };
  auto to_units = [&](double x_mm, double y_mm) {
    return Point{x_mm * kUnitsPerMm + range_min.x, y_mm * kUnitsPerMm + range_min.y};
  };
  std::istringstream in(eps.substr(eps.find("%%EndPageSetup")));
  std::string token;
  while (in >> token) {
    char* end = nullptr;
    const double value = std::strtod(token.c_str(), &end);
    if (end != token.c_str() && *end == '\0') {
      numbers.push_back(value);
      continue;
    }
    if (token == "M" && numbers.size() >= 2) {
      flush();
      polyline.push_back(to_units(numbers[numbers.size() - 2], numbers.back()));
    } else if (token == "D" && numbers.size() >= 2 && !polyline.empty()) {
      polyline.push_back(to_units(numbers[numbers.size() - 2], numbers.back()));
    }
    numbers.clear();
  }
  flush();
  return segments;
}

Point ReadRangeMin(const std::string& log) {
  const std::size_t at = log.find("Coordinate range: (");
  if (at == std::string::npos) return {std::nan(""), std::nan("")};
  const char* p = log.c_str() + at + 19;
  char* end = nullptr;
  const double x = std::strtod(p, &end);
  const double y = std::strtod(end + 1, &end);
  return {x, y};
}

// Whether a segment lies in the area of one of our labels, where hp2xx draws its glyphs.
bool InsideALabel(const Segment& s, const std::vector<testing::RecordedLabel>& labels) {
  for (const auto& label : labels) {
    const double a = label.run.angle_deg * std::numbers::pi / 180;
    const double w = label.run.width_cm * 400;
    const double h = label.run.height_cm * 400;
    const double length = static_cast<double>(label.text.size()) * 1.5 * w;
    const double margin = std::max(w, h);
    auto inside = [&](Point p) {
      const double dx = p.x - label.run.origin.x;
      const double dy = p.y - label.run.origin.y;
      const double u = dx * std::cos(a) + dy * std::sin(a);
      const double v = -dx * std::sin(a) + dy * std::cos(a);
      return u >= -margin && u <= length + margin && v >= -margin && v <= h + margin;
    };
    if (inside(s.from) && inside(s.to)) return true;
  }
  return false;
}

// Runs hp2xx on `for_hp2xx` and checks that our strokes for `ours` are its segments, in
// the same order, within one plotter unit; hp2xx's extra segments must be label glyphs.
void ExpectSameStrokesAsHp2xx(const std::string& ours, const std::string& for_hp2xx,
                              const fs::path& dir) {
  const fs::path input = dir / "input.hpgl";
  const fs::path eps = dir / "output.eps";
  const fs::path log = dir / "hp2xx.log";
  WriteFile(input, for_hp2xx);
  const std::string command = "hp2xx -m eps -t -f '" + eps.string() + "' '" + input.string() +
                              "' >'" + log.string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << testing::ReadFile(log);
  const Point range_min = ReadRangeMin(testing::ReadFile(log));
  ASSERT_TRUE(std::isfinite(range_min.x)) << testing::ReadFile(log);
  const auto theirs = ReadEpsSegments(testing::ReadFile(eps), range_min);

  const auto sink = testing::Interpret(ours);
  const auto strokes = sink.AllStrokes();
  std::vector<testing::RecordedLabel> labels;
  for (const auto& page : sink.pages)
    labels.insert(labels.end(), page.labels.begin(), page.labels.end());
  ASSERT_GT(strokes.size(), 10u);

  std::size_t next = 0;
  std::size_t glyph_segments = 0;
  for (const Segment& s : theirs) {
    // hp2xx leaves out a dot that starts a longer line (as in "PD;PA195,3780;PA444,4340;"),
    // where it is covered by the line anyway.
    while (next + 1 < strokes.size() && strokes[next].from == strokes[next].to &&
           strokes[next + 1].from == strokes[next].to && !Near(s.to, strokes[next].to)) {
      ++next;
    }
    if (next < strokes.size() && Near(s.from, strokes[next].from) && Near(s.to, strokes[next].to)) {
      ++next;
    } else if (InsideALabel(s, labels)) {
      ++glyph_segments;
    } else {
      ADD_FAILURE() << "hp2xx segment " << s.from.x << "," << s.from.y << " - " << s.to.x << ","
                    << s.to.y << " does not match our stroke " << next << " ("
                    << (next < strokes.size() ? strokes[next].from.x : -1) << ","
                    << (next < strokes.size() ? strokes[next].from.y : -1) << " - "
                    << (next < strokes.size() ? strokes[next].to.x : -1) << ","
                    << (next < strokes.size() ? strokes[next].to.y : -1) << ")";
      return;
    }
  }
  EXPECT_EQ(next, strokes.size()) << "hp2xx drew only " << next << " of our strokes";
  if (!labels.empty()) {
    EXPECT_GT(glyph_segments, 0u);
  }
}

class InteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOLS("hp2xx");
  }
  testing::ScratchDir scratch_;
  const fs::path& dir_ = scratch_.path();
};

TEST_F(InteropTest, GnuplotOutputGivesTheStrokesOfHp2xx) {
  REQUIRE_TOOLS("gnuplot");
  const fs::path plot = dir_ / "gnuplot.hpgl";
  WriteFile(dir_ / "plot.gp", "set terminal hpgl\nset output '" + plot.string() +
                                  "'\nset samples 40\nset key off\n"
                                  "plot [0:6] sin(x), cos(x) with linespoints\n");
  ASSERT_EQ(std::system(("gnuplot '" + (dir_ / "plot.gp").string() + "'").c_str()), 0);
  const std::string hpgl = testing::ReadFile(plot);
  ASSERT_NE(hpgl.find("SC"), std::string::npos);
  // hp2xx starts from P1 and P2 of its own; it is given ours, the plotter's after IN.
  const std::string for_hp2xx = ReplaceAll(hpgl, "IN;", "IN;IP603,521,10603,7721;");
  ExpectSameStrokesAsHp2xx(hpgl, for_hp2xx, dir_);
}

// hp2xx stops at our "SI.2.2"; it reads the same sizes written as "SI.2,.2".
std::string WithLabelSizesForHp2xx(std::string hpgl) {
  for (const std::string_view size : {"1", "2", "25"}) {
    hpgl = ReplaceAll(hpgl, "SI." + std::string(size) + "." + std::string(size) + ";",
                      "SI." + std::string(size) + ",." + std::string(size) + ";");
  }
  return hpgl;
}

TEST_F(InteropTest, OurStripChartGivesTheStrokesOfHp2xx) {
  const std::string hpgl = testing::ReadFile(std::string(HPGLVIEW_TESTDATA) + "/strip_chart.hpgl");
  ASSERT_FALSE(hpgl.empty());
  const std::string for_hp2xx = WithLabelSizesForHp2xx(hpgl);
  ASSERT_EQ(for_hp2xx.find("SI.2.2;"), std::string::npos);
  ExpectSameStrokesAsHp2xx(hpgl, for_hp2xx, dir_);
}

TEST_F(InteropTest, OurSamplePlotGivesTheStrokesOfHp2xx) {
  const std::string hpgl = testing::ReadFile(HPGLVIEW_SAMPLE_PLOT);
  ASSERT_FALSE(hpgl.empty()) << "no sample plot at " << HPGLVIEW_SAMPLE_PLOT;
  ExpectSameStrokesAsHp2xx(hpgl, WithLabelSizesForHp2xx(hpgl), dir_);
}

}  // namespace
}  // namespace hpglview

namespace hpglview {
namespace {

struct Polyline {
  std::vector<Point> points;
  Colour colour = 0;
};

// The connected runs of strokes with at least `min_segments` segments, each point scaled into
// the unit square of the run's own box.
std::vector<Polyline> LongPolylines(const std::vector<Stroke>& strokes, std::size_t min_segments) {
  std::vector<Polyline> runs;
  std::vector<Point> run;
  Colour colour = 0;
  auto finish = [&] {
    if (run.size() > min_segments) {
      Point lo = run[0], hi = run[0];
      for (const Point& p : run) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
      }
      for (Point& p : run) p = {(p.x - lo.x) / (hi.x - lo.x), (p.y - lo.y) / (hi.y - lo.y)};
      runs.push_back({run, colour});
    }
    run.clear();
  };
  for (const Stroke& s : strokes) {
    if (run.empty() || !(run.back() == s.from) || s.colour != colour) {
      finish();
      run.push_back(s.from);
      colour = s.colour;
    }
    run.push_back(s.to);
  }
  finish();
  return runs;
}

// Runs gnuplot on the script in `dir`.
void RunGnuplot(const fs::path& dir, const std::string& script) {
  WriteFile(dir / "plot.gp", script);
  ASSERT_EQ(std::system(("gnuplot '" + (dir / "plot.gp").string() + "'").c_str()), 0);
}

TEST(GnuplotPcl5Test, ThePcl5PlotDrawsTheCurvesOfItsHpglTwinInItsColours) {
  // HP-GL/2 in PCL, its curves as encoded polylines in colours of its own choice, against
  // gnuplot's plain HP-GL, whose curves have pens of their own.
  REQUIRE_TOOLS("gnuplot");
  testing::ScratchDir scratch;
  const fs::path pcl = scratch.path() / "plot.pcl";
  const fs::path hpgl = scratch.path() / "plot.hpgl";
  ASSERT_NO_FATAL_FAILURE(RunGnuplot(
      scratch.path(), "set samples 40\nset key off\nset terminal pcl5 color\nset output '" +
                          pcl.string() + "'\nplot [0:6] sin(x), cos(x) with lines\n"
                          "set terminal hpgl\nset output '" + hpgl.string() + "'\nreplot\n"));
  const std::string pcl_bytes = testing::ReadFile(pcl);
  ASSERT_NE(pcl_bytes.find("PE"), std::string::npos);
  const auto ours = testing::Interpret(pcl_bytes);
  const auto twin = testing::Interpret(testing::ReadFile(hpgl));
  const auto curves = LongPolylines(ours.AllStrokes(), 30);
  const auto expected = LongPolylines(twin.AllStrokes(), 30);
  ASSERT_EQ(expected.size(), 2u);
  ASSERT_EQ(curves.size(), expected.size());
  // gnuplot's first two line colours, and the hpgl twin's pens 3 and 4.
  const Colour kCurveColours[] = {0x9400D3, 0x009E73};
  const Colour kTwinColours[] = {CarouselColour(3), CarouselColour(4)};
  for (std::size_t c = 0; c < curves.size(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(curves[c].colour, kCurveColours[c]);
    EXPECT_EQ(expected[c].colour, kTwinColours[c]);
    ASSERT_EQ(curves[c].points.size(), expected[c].points.size());
    for (std::size_t i = 0; i < curves[c].points.size(); ++i) {
      EXPECT_NEAR(curves[c].points[i].x, expected[c].points[i].x, 0.01) << i;
      EXPECT_NEAR(curves[c].points[i].y, expected[c].points[i].y, 0.01) << i;
    }
  }
  // The y axis' figures are set against the axis by their right ends (LO8): those meet.
  std::vector<double> right_ends;
  for (const auto& page : ours.pages) {
    for (const auto& label : page.labels) {
      if (label.text != "-1" && label.text != "-0.8" && label.text != "-0.2") continue;
      const double cells = static_cast<double>(label.text.size()) * 1.5 - 0.5;
      right_ends.push_back(label.run.origin.x + cells * label.run.width_cm * 10 * kUnitsPerMm);
    }
  }
  ASSERT_EQ(right_ends.size(), 3u);
  EXPECT_NEAR(right_ends[1], right_ends[0], 1);
  EXPECT_NEAR(right_ends[2], right_ends[0], 1);
}

// Inkscape's HP-GL export of a drawing of ours (testdata/inkscape_drawing.svg), made with
//   inkscape inkscape_drawing.svg --export-text-to-path --export-filename=paths.svg
//   inkscape paths.svg --export-filename=inkscape.hpgl
// Its layers' names give SP, VS and FS. The drawing's frame (90 by 50 mm from (5, 5) mm, y
// downwards) lands with its lower-left corner 10 units (the knife's offset) from the origin.
TEST(InkscapeTest, ItsExportDrawsTheDrawing) {
  const auto sink = testing::Interpret(
      testing::ReadFile(std::string(HPGLVIEW_TESTDATA) + "/inkscape.hpgl"), kA4Sheet);
  EXPECT_TRUE(sink.warnings.empty());
  ASSERT_EQ(sink.pages.size(), 1u);
  const auto& strokes = sink.pages[0].strokes;
  const auto census = testing::TakeCensus(sink.pages[0]);
  ASSERT_EQ(census.strokes_per_pen.size(), 3u);
  EXPECT_EQ(census.strokes_per_pen.begin()->first, 1);
  EXPECT_EQ(census.strokes_per_pen.rbegin()->first, 3);
  // Pen 1: the frame, with the knife's first cut at the origin.
  EXPECT_EQ(census.frame_min, (Point{0, 0}));
  EXPECT_EQ(census.frame_max, (Point{3620, 2020}));
  const auto to_units = [](double x_mm, double y_mm) {
    return Point{(x_mm - 5) * kUnitsPerMm + 10, (55 - y_mm) * kUnitsPerMm + 10};
  };
  // Pen 2: the circle of 15 mm around (30, 30) mm, within Inkscape's flatness.
  const Point centre = to_units(30, 30);
  int text_strokes = 0;
  for (const Stroke& s : strokes) {
    if (s.pen == 2) {
      EXPECT_NEAR(std::hypot(s.to.x - centre.x, s.to.y - centre.y), 15 * kUnitsPerMm, 12);
    }
    // Pen 1 again: the glyphs of "Ink 42", 6 mm high from (50, 52) mm.
    const Point text_min = to_units(50, 52.5), text_max = to_units(75, 46);
    if (s.pen == 1 && s.from.x >= text_min.x && s.from.x <= text_max.x &&
        s.from.y >= text_min.y && s.from.y <= text_max.y) {
      ++text_strokes;
    }
  }
  EXPECT_GT(text_strokes, 100);
  // Pen 3: the triangle's top corner at (25, 40) mm is reached.
  const Point top = to_units(25, 40);
  EXPECT_TRUE(std::any_of(strokes.begin(), strokes.end(), [&](const Stroke& s) {
    return s.pen == 3 && std::hypot(s.to.x - top.x, s.to.y - top.y) < 15;
  }));
}

// Hands everything on, but takes no chords whole: they come as strokes; fills come as their
// points, and a drawing repeated comes again part by part.
class ChordsAsStrokes : public PlotSink {
 public:
  explicit ChordsAsStrokes(PlotSink& to) : to_(to) {}
  void OnStroke(const Stroke& stroke) override { to_.OnStroke(stroke); }
  void OnFill(const Fill& fill) override {
    Fill points = fill;
    points.curves = {};
    points.cut_by = std::nullopt;
    to_.OnFill(points);
  }
  void OnLabelRun(const LabelRun& run) override { to_.OnLabelRun(run); }
  void OnArc(const Arc& arc) override { to_.OnArc(arc); }
  void OnLinePattern(const LinePattern& pattern) override { to_.OnLinePattern(pattern); }
  void OnOrientation(bool landscape) override { to_.OnOrientation(landscape); }
  void OnPageEnd() override { to_.OnPageEnd(); }
  void OnWarning(std::string_view message) override { to_.OnWarning(message); }

 private:
  PlotSink& to_;
};

// The page with chords as strokes, as SvgPageBuilder writes it when no shape is shared.
std::string StrokedPage(std::string_view hpgl, const ViewOptions& options) {
  std::string page;
  SvgPageBuilder builder([&](int, std::string_view svg) { page = svg; }, {},
                         {SheetRect(options.paper), options.rotation_deg, Charset::kAuto});
  ChordsAsStrokes strokes(builder);
  Plotter plotter(strokes);
  plotter.SetHardClip(SheetRect(options.paper).value_or(kPlotterReach));
  plotter.Feed(hpgl);
  plotter.Finish();
  return page;
}

// Per pixel of a picture, a bit for each of red, green and blue that the ink has taken
// mostly away from the white paper.
struct Ink {
  int width = 0, height = 0;
  std::vector<unsigned char> channels;
};

Ink ReadInk(const std::string& png) {
  Ink ink;
  const auto size = testing::ForEachPixel(png, [&](int, int, std::uint32_t rgb) {
    unsigned char bits = 0;
    for (int c = 0; c < 3; ++c) {
      if ((rgb >> (8 * c) & 0xFF) < 96) bits |= static_cast<unsigned char>(1 << c);
    }
    ink.channels.push_back(bits);
  });
  ink.width = size.width;
  ink.height = size.height;
  return ink;
}

// The pixels whose ink in `a` has none of its kind in `b` at them or next to them: edges
// that antialiasing shades a little differently are allowed, a line out of place is not.
// Left out are the outermost pixels, where the plotter's cut ends a stroke in a round tip
// at the paper's edge and the canvas's edge cuts a shape square: within half a pen width.
std::size_t InkAwayFrom(const Ink& a, const Ink& b) {
  if (a.width != b.width || a.height != b.height) return a.channels.size() + 1;
  constexpr int kEdge = 4;
  std::size_t away = 0;
  for (int y = kEdge; y < a.height - kEdge; ++y) {
    for (int x = kEdge; x < a.width - kEdge; ++x) {
      unsigned char near = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < b.width && ny < b.height) {
            near |= b.channels[static_cast<std::size_t>(ny) * static_cast<std::size_t>(b.width) + static_cast<std::size_t>(nx)];
          }
        }
      }
      const unsigned char here = a.channels[static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) + static_cast<std::size_t>(x)];
      if ((here & ~near) != 0) ++away;
    }
  }
  return away;
}

// The ink of an SVG page as librsvg draws it at 150 dpi.
Ink RsvgInk(const testing::ScratchDir& scratch, const std::string& svg) {
  scratch.Write("page.svg", svg);
  const std::string command = "rsvg-convert -d 150 -p 150 -b white -o '" + scratch.File("page.png") + "' '" +
                              scratch.File("page.svg") + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadInk(scratch.File("page.png"));
}

// The picture of chords drawn whole has ink where the picture of their strokes has, and the
// other way round, but for `stray_pixels`; the strokes draw something.
void ExpectTheSameInk(const Ink& whole, const Ink& strokes, std::size_t stray_pixels) {
  EXPECT_GT(strokes.channels.size() - static_cast<std::size_t>(
                                          std::count(strokes.channels.begin(), strokes.channels.end(), 0)),
            1000u);
  EXPECT_LE(InkAwayFrom(whole, strokes), stray_pixels) << "drawn whole only";
  EXPECT_LE(InkAwayFrom(strokes, whole), stray_pixels) << "drawn as strokes only";
}

TEST(RsvgTest, ShapesOfChordsDrawThePixelsOfTheirStrokes) {
  REQUIRE_TOOLS("rsvg-convert");
  testing::ScratchDir scratch;
  const auto a4 = [](int rotation) {
    ViewOptions o;
    o.rotation_deg = rotation;
    return o;
  };
  ViewOptions fit;
  fit.paper = Paper::kFit;
  const struct {
    const char* name;
    std::string hpgl;
    ViewOptions options;
    std::size_t stray_pixels = 0;  // allowed to differ
  } kCases[] = {
      {"circles on the paper, a shape used till it is a path",
       "SP1;PA4000,5000;CI3000,6;CI2500,7;CI3500,6;CI3500,6;CI3500,6;CI3500,6;CI3500,6;CI3500,6;"
       "CI3500,6;CI3500,6;CI3400,6;",
       a4(0)},
      {"an adaptive pattern, whole on every chord, a shape used till it is a path",
       "SP1;LT-2,3;PA4000,5000;CI3000,6;CI3500,6;CI3500,6;CI3500,6;CI3500,6;CI3500,6;CI3500,6;"
       "CI3500,6;CI3500,6;CI3400,6;LT-4,2;PA2000,3000;PD;AA4000,5000,-300,8;",
       // Where a pattern ends right at a chord's end, a dash of no length (a dot) may start
       // there or not: rounding puts the end on either side, in either form.
       a4(0), 8},
      {"a fixed pattern running on through circles, arcs and the line after them",
       "SP1;LT2,2,1;PA4000,5000;CI3000,10;CI3000,10;CI3000,10;CI3000,10;CI2000,10;"
       "PU4000,7000;PD;AA4000,5000,90,10;AA4000,5000,90,10;AA4000,5000,90,10;AA4000,5000,90,10;"
       "AA4000,5000,90,10;PD6000,9000;PU;SP2;PA3000,1000;PD;AR0,-500,-300,12;PD500,500;",
       a4(0)},
      {"circles in patterns cut by the paper's edge, the pattern begun afresh on it, drawn again",
       "SP2;LT1,4,1;PA3373,1352;CI2500,10;CI2500,10;LT-2,3;PA4000,1000;CI2500,10;CI2500,10;LT;PA4000,6000;"
       "CI2500,10;LT2,3,1;PA4000,9000;CI5000;CI5000;CI5000;CI5000;", a4(0)},
      {"cut by the paper's edges, pens and widths", "SP2;PW1;PA4000,5000;CI5000;SP4;PW.1;CI6000,3;", a4(0)},
      {"negative radius, odd count", "PA4000,5000;CI-3000,7;", a4(90)},
      {"arcs both ways from any angle, a line of steps the first time",
       "PA1000,5000;PD;AA4000,5000,-250,7;PA4000,8000;AR0,-3000,100,10;PU;PA2000,2000;PD;AR3000,-400,300,4;"
       "PU;PA4000,1000;PD;AA4000,5000,-250,7;PU;PA5000,8000;PD;AR-1000,-3000,100,10;",
       a4(0)},
      {"few chords, in an adaptive pattern",
       "SP1;LT-2,4;PA3000,3000;CI2500,60;PA2000,6000;PD;AA3000,6000,200,30;",
       // As above: a pattern that ends right at a chord's end.
       a4(0), 8},
      {"few chords, with square ends", "SP1;LA1,2;PU;PA6000,3000;CI1500,45;", a4(0)},
      {"a fitted page", "SP3;PA0,0;CI2000,11.25;PA9000,0;PD;AA4500,0,-180,6;", fit},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto shared = RenderPlot(c.hpgl, c.options);
    ASSERT_EQ(shared.pages.size(), 1u);
    const std::string stroked = StrokedPage(c.hpgl, c.options);
    ASSERT_EQ(stroked.find("<use"), std::string::npos);
    ASSERT_NE(shared.pages[0], stroked) << "the chords drawn whole";
    ExpectTheSameInk(RsvgInk(scratch, shared.pages[0]), RsvgInk(scratch, stroked), c.stray_pixels);
  }
}

TEST(RsvgTest, RandomPlotsInLinePatternsDrawThePixelsOfTheirChordsAsStrokes) {
  // Circles and arcs of visible chords in fixed and adaptive patterns, some cut by the
  // paper's edge, with lines going on from them and pen changes between them.
  REQUIRE_TOOLS("rsvg-convert");
  testing::ScratchDir scratch;
  std::mt19937 random(9);
  const auto pick = [&](int low, int high) {
    return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
  };
  for (int run = 0; run < 8; ++run) {
    std::string plot = "IN;SP1;";
    for (int i = pick(20, 50); i > 0; --i) {
      const auto n = [&](int low, int high) { return std::to_string(pick(low, high)); };
      switch (pick(0, 9)) {
        case 0: plot += "LT" + n(-6, 6) + "," + n(1, 6) + ",1;"; break;
        case 1: plot += "LT;"; break;
        case 2: plot += "PA" + n(1000, 7000) + "," + n(1000, 10000) + ";"; break;
        case 3: case 4: plot += "CI" + n(-3000, 3000) + "," + n(5, 12) + ";"; break;
        case 5: case 6: plot += "PD;AA" + n(2000, 6000) + "," + n(3000, 8000) + "," + n(-360, 360) + "," + n(5, 10) + ";"; break;
        case 7: plot += "PD" + n(1000, 7000) + "," + n(1000, 10000) + ";"; break;
        case 8: plot += "PU;"; break;
        default: plot += "SP" + n(1, 3) + ";"; break;
      }
    }
    SCOPED_TRACE(plot);
    const auto shared = RenderPlot(plot, {});
    if (shared.pages.empty()) continue;
    const std::string stroked = StrokedPage(plot, {});
    // Where an adaptive pattern ends right at a chord's end, a dot may start there or not.
    ExpectTheSameInk(RsvgInk(scratch, shared.pages[0]), RsvgInk(scratch, stroked), 8);
  }
}

// The plot as one PDF page of A4 written by PdfDocument, its chords drawn whole or as strokes.
std::string PdfPage(std::string_view hpgl, bool chords_whole) {
  struct Target : PictureTarget {
    explicit Target(PdfDocument& d) : document(d) {}
    PagePainter* BeginPage(int, const PageView& view) override { return document.BeginPage(view); }
    void EndPage(int) override { document.EndPage(); }
    PdfDocument& document;
  };
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return {};
  std::string pdf;
  {
    PdfDocument document(file, Charset::kAuto);
    Target target(document);
    PictureSink sink(target, [](int, bool) { return PageView{kA4Sheet, 0}; }, {});
    ChordsAsStrokes strokes(sink);
    Plotter plotter(chords_whole ? static_cast<PlotSink&>(sink) : strokes);
    plotter.SetHardClip(kA4Sheet);
    plotter.Feed(hpgl);
    plotter.Finish();
    if (document.Finish()) {
      std::rewind(file);
      char block[4096];
      for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) pdf.append(block, n);
    }
  }
  std::fclose(file);
  return pdf;
}

// The ink of a PDF page as poppler draws it at 150 dpi with `tool`: pdftoppm, or pdftocairo,
// which places a pattern's tiles exactly (pdftoppm gives each a whole number of pixels, which
// moves the lines of a large area by a pixel or more).
Ink PdfInk(const testing::ScratchDir& scratch, const std::string& pdf, const std::string& tool) {
  scratch.Write("page.pdf", pdf);
  const std::string command = tool + " -r 150 -png -singlefile '" + scratch.File("page.pdf") + "' '" +
                              scratch.File("page") + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadInk(scratch.File("page.png"));
}

// The page drawn whole (which `whole_mark` shows in its PDF) and with chords and hatching as
// strokes have the same ink, but for `stray_pixels`.
void ExpectTheSamePdfInk(const testing::ScratchDir& scratch, const std::string& hpgl,
                         std::string_view whole_mark, const std::string& tool, std::size_t stray_pixels) {
  std::vector<Ink> pictures;
  for (const bool whole : {true, false}) {
    const std::string pdf = PdfPage(hpgl, whole);
    ASSERT_EQ(pdf.find(whole_mark) != std::string::npos, whole);
    pictures.push_back(PdfInk(scratch, pdf, tool));
    ASSERT_GT(pictures.back().width, 0);
  }
  ExpectTheSameInk(pictures[0], pictures[1], stray_pixels);
}

TEST(PopplerTest, ChordsDrawnAsFormsGiveThePixelsOfTheirStrokes) {
  REQUIRE_TOOLS("pdftoppm");
  testing::ScratchDir scratch;
  const struct {
    const char* name;
    std::string hpgl;
    std::size_t stray_pixels = 0;  // allowed to differ
  } kCases[] = {
      {"circles of several radii, one shape, pens and widths",
       "SP1;PA4000,5000;CI3000,6;CI3500,6;CI3600,6;SP2;PW1;CI2000,6;SP4;PW.1;CI-2500,6;"},
      {"arcs both ways from any angle, one shape",
       "PA1000,5000;PD;AA4000,5000,-250,7;PU;PA4000,8000;PD;AA4000,5000,250,7;PU;PA1500,2000;PD;"
       "AA4500,2000,-250,7;"},
      {"an adaptive pattern, whole on every chord", "SP1;LT-2,3;PA4000,5000;CI3000,6;CI3500,6;CI2500,6;",
       // Where a pattern ends right at a chord's end, a dash of no length (a dot) may start
       // there or not: rounding puts the end on either side, in either form.
       8},
      {"cut by the paper's edges", "SP2;PA4000,5000;CI5000;CI5500;CI6000;"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectTheSamePdfInk(scratch, c.hpgl, "/Subtype/Form", "pdftoppm", c.stray_pixels);
  }
}

// Hatched areas in the pens 2 to 4, each edged after it in pen 1, 1 mm wide, black: the edge
// covers where the round tips of the hatch lines drawn as strokes reach beyond the area, so
// that the pictures of the lines as a pattern and as strokes are alike.
struct HatchCase {
  const char* name;
  std::string hpgl;
  ViewOptions options;
};

std::vector<HatchCase> HatchCases() {
  const std::string pens = "PW.5;PW1,1;";
  ViewOptions a4, turned, fit;
  turned.rotation_deg = 90;
  fit.paper = Paper::kFit;
  return {
      {"hatching at 0, 30 and 90 degrees, cross-hatching at 45",
       pens + "SP2;PA500,500;FT3,150;RA2500,2500;SP1;EA2500,2500;SP3;PA3000,500;FT3,200,30;RA5000,2500;"
              "SP1;EA5000,2500;SP4;PA500,3000;FT4,180,45;RA2500,5000;SP1;EA2500,5000;SP2;PA3000,3000;"
              "FT3,120,90;RA5000,5000;SP1;EA5000,5000;",
       a4},
      {"PCL's patterns", [&] {
         std::string plot = pens;
         for (int i = 1; i <= 6; ++i) {
           const std::string x = std::to_string(500 + 1200 * (i - 1)), x1 = std::to_string(1500 + 1200 * (i - 1));
           plot.append("SP").append(std::to_string(2 + i % 3)).append(";PA").append(x).append(",6000;FT21,");
           plot.append(std::to_string(i)).append(";RA").append(x1).append(",7500;SP1;EA").append(x1).append(",7500;");
         }
         return plot;
       }(), a4},
      {"a polygon with a hole by both rules, filled again by reference",
       pens + "SP2;FT3,150,60;PA1000,1000;PM0;PD4000,1000,4000,4000,1000,4000;PM1;PU2000,2000;"
              "PD3000,2000,3000,3000,2000,3000;PM2;FP;FP;FP;SP1;EP;SP3;FT4,250,10;PA5000,1000;PM0;"
              "PD7500,1000,7500,4000,5000,4000;PM1;PU6000,2000;PD7000,2000,7000,3000,6000,3000;PM2;FP1;SP1;EP;",
       a4},
      {"wedges and circles, cut by the paper's edge",
       pens + "SP2;FT4,200,20;PA0,0;WG2000,10,120;SP1;EW2000,10,120;SP3;PA7000,5000;FT3,150,-30;"
              "WG3000,0,360;SP1;EW3000,0,360;",
       a4},
      {"scaled and turned by RO", pens + "SC0,100,0,100;RO90;SP2;FT3,5,20;PA10,10;RA60,60;SP1;EA60,60;", a4},
      {"a turned page", pens + "SP4;PA1000,1000;FT4,200,30;RA4000,6000;SP1;EA4000,6000;", turned},
      {"a fitted page", pens + "SP3;PA-3000,-2000;FT3,160,75;RA3000,2000;SP1;EA3000,2000;", fit},
  };
}

TEST(RsvgTest, HatchingAsAPatternDrawsThePixelsOfItsLinesAsStrokes) {
  REQUIRE_TOOLS("rsvg-convert");
  testing::ScratchDir scratch;
  for (const HatchCase& c : HatchCases()) {
    SCOPED_TRACE(c.name);
    const auto patterned = RenderPlot(c.hpgl, c.options);
    ASSERT_EQ(patterned.pages.size(), 1u);
    ASSERT_NE(patterned.pages[0].find("<pattern"), std::string::npos);
    const std::string stroked = StrokedPage(c.hpgl, c.options);
    ASSERT_EQ(stroked.find("<pattern"), std::string::npos);
    ExpectTheSameInk(RsvgInk(scratch, patterned.pages[0]), RsvgInk(scratch, stroked), 0);
  }
}

TEST(PopplerTest, HatchingAsATilingPatternDrawsThePixelsOfItsLinesAsStrokes) {
  REQUIRE_TOOLS("pdftocairo");
  testing::ScratchDir scratch;
  for (const HatchCase& c : HatchCases()) {
    if (c.options.paper != Paper::kA4 || c.options.rotation_deg != 0) continue;
    SCOPED_TRACE(c.name);
    ExpectTheSamePdfInk(scratch, c.hpgl, "/PatternType 1", "pdftocairo", 0);
  }
}

// Dashed edges of a polygon drawn three times, then a line that goes on from where they end:
// kept and drawn again by reference, or (a change of fill type between them breaks the
// repeats) drawn in full each time. Two outlines, so that each edging begins the pattern
// afresh; or one, which each edging goes on with from where the one before left it.
struct DashedEdgesCase {
  const char* name;
  std::string polygon;
};
const DashedEdgesCase kDashedEdges[] = {
    {"each edging begins afresh", "PA1000,1000;PM0;PD5000,1000,5000,5000;PM1;PU1000,6000;PD5000,6000,5000,9000;PM2;"},
    {"each edging goes on from the one before", "PA1000,6000;PM0;PD5000,6000,5000,9000,1000,9000;PM2;"},
};

std::string DashedEdgesThreeTimes(const DashedEdgesCase& c, bool by_reference) {
  return "SP1;" + c.polygon + "LT2,8;" + (by_reference ? "EP;EP;EP;" : "EP;FT2;EP;FT1;EP;") +
         "PU1000,6000;PD1000,10500,7000,10500;";
}

TEST(RsvgTest, DashedEdgesDrawnAgainByReferenceDrawThePixelsOfTheirStrokes) {
  REQUIRE_TOOLS("rsvg-convert");
  testing::ScratchDir scratch;
  for (const DashedEdgesCase& c : kDashedEdges) {
    SCOPED_TRACE(c.name);
    std::vector<Ink> pictures;
    for (const bool by_reference : {true, false}) {
      const auto page = RenderPlot(DashedEdgesThreeTimes(c, by_reference), {});
      ASSERT_EQ(page.pages.size(), 1u);
      EXPECT_EQ(page.pages[0].find("<use xlink:href=\"#r") != std::string::npos, by_reference);
      pictures.push_back(RsvgInk(scratch, page.pages[0]));
    }
    ExpectTheSameInk(pictures[0], pictures[1], 0);
  }
}

TEST(PopplerTest, DashedEdgesDrawnAgainAsAFormDrawThePixelsOfTheirStrokes) {
  REQUIRE_TOOLS("pdftoppm");
  testing::ScratchDir scratch;
  for (const DashedEdgesCase& c : kDashedEdges) {
    SCOPED_TRACE(c.name);
    std::vector<Ink> pictures;
    for (const bool by_reference : {true, false}) {
      const std::string pdf = PdfPage(DashedEdgesThreeTimes(c, by_reference), true);
      EXPECT_EQ(pdf.find("/Subtype/Form") != std::string::npos, by_reference);
      pictures.push_back(PdfInk(scratch, pdf, "pdftoppm"));
    }
    ExpectTheSameInk(pictures[0], pictures[1], 0);
  }
}

TEST(PdfSizeTest, CirclesOfOneShapeWriteAFewTensOfBytesForEachByteRead) {
  const auto repeated = [](std::string plot, const std::function<std::string(int)>& instruction) {
    for (int i = 0; i < 2000; ++i) plot += instruction(i);
    return plot;
  };
  const struct {
    const char* name;
    std::string plot;
  } kCases[] = {
      {"every radius another", repeated("SP1;PA4000,5000;", [](int i) { return "CI" + std::to_string(4200 + i) + ";"; })},
      {"every radius another, in an adaptive pattern",
       repeated("SP1;PA4000,5000;LT-2;", [](int i) { return "CI" + std::to_string(1000 + i) + ";"; })},
      {"dashed EP repeated on circles that each go on with the pattern from the one before",
       repeated("SP1;PA4000,5000;PM0;", [](int i) { return i < 200    ? std::string("CI3000;")
                                                             : i == 200 ? std::string("PM2;LT2;EP;")
                                                                        : std::string("EP;"); })},
      {"dashed EP repeated on circles that each begin the pattern afresh",
       repeated("SP1;PA4000,5000;PM0;", [](int i) { return i < 200 ? "CI" + std::to_string(1000 + 10 * i) + ";"
                                                             : i == 200 ? std::string("PM2;LT2;EP;")
                                                                        : std::string("EP;"); })},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_LE(PdfPage(c.plot, true).size(), 30 * c.plot.size() + 2000);
  }
}

TEST(PdfSizeTest, HatchedFillsShareTheirTilingPatternsAcrossPages) {
  const auto count = [](const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  std::string moved = "SP1;FT3,15;";
  for (int i = 0; i < 2000; ++i) moved += "PA" + std::to_string(i % 50) + ",0;RA7000,10000;" + (i == 999 ? "PG;" : "");
  const std::string pdf = PdfPage(moved, true);
  EXPECT_LE(pdf.size(), 30 * moved.size() + 2000);
  EXPECT_EQ(count(pdf, "/PatternType 1"), 1u);
  EXPECT_EQ(count(pdf, "/Pattern<</P"), 2u) << "in the resources of both pages";

  std::string angles = "SP1;PM0;PD0,0,9000,0,0,11000;PM2;";
  for (int i = 0; i < 2000; ++i) angles += "FT4,100," + std::to_string(i) + ";FP;";
  const std::string crossed = PdfPage(angles, true);
  EXPECT_LE(crossed.size(), 30 * angles.size() + 2000);
  EXPECT_EQ(count(crossed, "/PatternType 1"), 90u) << "one for each angle of a quarter turn";

  EXPECT_EQ(PdfPage("SP1;LT2;FT3,150;RA2000,2000;", true).find("/PatternType"), std::string::npos)
      << "a line pattern keeps the strokes";
}

TEST(RsvgTest, FillsByReferenceAndByArcsDrawThePixelsOfTheirPoints) {
  REQUIRE_TOOLS("rsvg-convert");
  testing::ScratchDir scratch;
  ViewOptions a4, turned, fit;
  turned.rotation_deg = 90;
  fit.paper = Paper::kFit;
  const struct {
    const char* name;
    std::string hpgl;
    ViewOptions options;
  } kCases[] = {
      {"wedges of visible chords, whole and cut by the paper's edges",
       "SP1;PA4000,5000;WG5000,0,360;SP2;WG3000,30,200,10;SP4;WG-3500,10,-100,6;", a4},
      {"circles in a polygon, filled by both rules and edged",
       "SP1;PA4000,5000;PM0;CI3000;CI2000;PA5000,5000;CI1500;PM2;FP;SP2;FP1;SP3;PW1;EP;", a4},
      {"a polygon filled and edged again and again, shaded",
       "SP1;FT10,50;PA2000,2000;PM0;CI1500;CI1000;PM2;FP;FP;FP;SP3;PW.5;EP;EP;EP;"
       "SP4;PA6000,8000;EW1900,10,300;EP;EP;", a4},
      {"turned and fitted pages", "SP1;PA4000,5000;WG4500,10,300;SP2;WG1000,0,360;", turned},
      {"a fitted page", "SP3;PA0,0;WG-2000,45,-270,6;EW4000,0,90;", fit},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto shared = RenderPlot(c.hpgl, c.options);
    ASSERT_EQ(shared.pages.size(), 1u);
    const std::string plain = StrokedPage(c.hpgl, c.options);
    ASSERT_NE(shared.pages[0], plain);
    std::vector<Ink> pictures;
    for (const std::string& svg : {std::cref(shared.pages[0]), std::cref(plain)}) {
      const std::string name = "page" + std::to_string(pictures.size());
      scratch.Write(name + ".svg", svg);
      const std::string command = "rsvg-convert -d 150 -p 150 -b white -o '" + scratch.File(name + ".png") +
                                  "' '" + scratch.File(name + ".svg") + "' 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      pictures.push_back(ReadInk(scratch.File(name + ".png")));
      ASSERT_GT(pictures.back().width, 0);
    }
    EXPECT_GT(pictures[1].channels.size() - static_cast<std::size_t>(std::count(
                  pictures[1].channels.begin(), pictures[1].channels.end(), 0)),
              1000u);
    EXPECT_EQ(InkAwayFrom(pictures[0], pictures[1]), 0u) << "drawn by reference and arcs";
    EXPECT_EQ(InkAwayFrom(pictures[1], pictures[0]), 0u) << "drawn as points";
  }
}

// Fills as the plotter reports them.
class FillCollector : public testing::RecordingSink {
 public:
  void OnFill(const Fill& fill) override { colours.push_back(fill.colour); }
  std::vector<Colour> colours;
};

TEST(GnuplotPcl5Test, FilledCurvesBoxesAndSurfacesAreFilledInTheirColours) {
  REQUIRE_TOOLS("gnuplot");
  testing::ScratchDir scratch;
  const fs::path curves = scratch.path() / "curves.pcl";
  const fs::path surface = scratch.path() / "surface.pcl";
  ASSERT_NO_FATAL_FAILURE(RunGnuplot(
      scratch.path(), "set terminal pcl5 color\nset key off\nset samples 10\nset output '" +
                          curves.string() +
                          "'\nplot [0:6] sin(x) with filledcurves y1=0 lc rgb '#9400d3', "
                          "cos(x) with boxes fs solid 0.5 lc rgb '#009e73'\n"
                          "set output '" + surface.string() + "'\nset isosamples 5\nset samples 5\n"
                          "unset colorbox\nsplot x*y with pm3d\n"));
  FillCollector sink;
  {
    Plotter plotter(sink);
    plotter.Feed(testing::ReadFile(curves));
    plotter.Finish();
  }
  // The area under the curve in its colour, and each of the ten boxes in half of the green
  // on white paper (gnuplot's shading covers what lies below).
  const auto count = [&](Colour c) { return std::count(sink.colours.begin(), sink.colours.end(), c); };
  EXPECT_GE(count(0x9400D3), 1);
  EXPECT_EQ(count(0x80CFB9), 10);
  EXPECT_EQ(count(0x9400D3) + count(0x80CFB9), static_cast<std::ptrdiff_t>(sink.colours.size()));

  // A surface of 4 by 4 facets, each in a colour of gnuplot's own, given to pen 0.
  FillCollector facets;
  {
    Plotter plotter(facets);
    plotter.Feed(testing::ReadFile(surface));
    plotter.Finish();
  }
  EXPECT_EQ(facets.colours.size(), 16u);
  std::sort(facets.colours.begin(), facets.colours.end());
  EXPECT_GE(std::unique(facets.colours.begin(), facets.colours.end()) - facets.colours.begin(), 5);
}

}  // namespace
}  // namespace hpglview
