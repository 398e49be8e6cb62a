#include "hpglview/plotter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hpglview/svg_page.h"
#include "hpglview/test_support.h"

namespace hpglview {
namespace {

using testing::Interpret;
using testing::RecordingSink;

std::string Num(double v) {
  std::string s;
  AppendNumber(v, s);
  return s;
}

// "x1,y1-x2,y2 pPEN wWIDTH" per stroke, joined by "; ", over all pages and the open one.
std::string Describe(const RecordingSink& sink) {
  std::string out;
  auto strokes = sink.AllStrokes();
  strokes.insert(strokes.end(), sink.current.strokes.begin(), sink.current.strokes.end());
  for (const Stroke& s : strokes) {
    if (!out.empty()) out += "; ";
    out += Num(s.from.x) + "," + Num(s.from.y) + "-" + Num(s.to.x) + "," + Num(s.to.y) + " p" +
           std::to_string(s.pen) + " w" + Num(s.width_mm);
  }
  return out;
}

// All labels of all pages.
std::vector<testing::RecordedLabel> Labels(const RecordingSink& sink) {
  std::vector<testing::RecordedLabel> all;
  for (const auto& page : sink.pages) all.insert(all.end(), page.labels.begin(), page.labels.end());
  return all;
}

TEST(PlotterTest, DrawsStrokesAsAPenPlotterWould) {
  const struct {
    const char* name;
    std::string_view hpgl;
    std::string_view strokes;
  } kCases[] = {
      {"our line, CR LF", "IN;SP1;DT$PW.3;\r\nPA0,400;\r\nPD;\r\nPA7690,400;\r\nPU;\r\n",
       "0,400-7690,400 p1 w0.3"},
      {"LF only, no line ends, no separators", "IN;SP2;PA1,2\nPD\nPA3,4PUPA5,6PD7,8",
       "1,2-3,4 p2 w0.35; 5,6-7,8 p2 w0.35"},
      {"coordinate lists after PD and PU", "PU0,0PD10,0,10,10,0,10PU20,20,30,30",
       "0,0-10,0 p1 w0.35; 10,0-10,10 p1 w0.35; 10,10-0,10 p1 w0.35"},
      {"blanks and signs separate numbers", "PA 5 5;PD -5-5 +5,-5;",
       "5,5--5,-5 p1 w0.35; -5,-5-5,-5 p1 w0.35"},
      {"relative moves", "PA100,100;PD;PR50,0,0,50;PA0,0;",
       "100,100-150,100 p1 w0.35; 150,100-150,150 p1 w0.35; 150,150-0,0 p1 w0.35"},
      {"a move to the same point is a dot", "PA100,100;PD;PA100,100;PU;",
       "100,100-100,100 p1 w0.35"},
      {"EA goes along y first and leaves the pen up", "PU;PA10,20;EA30,40;PA0,0;",
       "10,20-10,40 p1 w0.35; 10,40-30,40 p1 w0.35; 30,40-30,20 p1 w0.35; 30,20-10,20 p1 w0.35"},
      {"ER is relative", "PA10,20;ER5,5;",
       "10,20-10,25 p1 w0.35; 10,25-15,25 p1 w0.35; 15,25-15,20 p1 w0.35; 15,20-10,20 p1 w0.35"},
      {"each stroke keeps the width in force", "PW.3;PA0,0;PD;PA1,0;PU;PW.1;PD;PA2,0;PW;PA3,0;",
       "0,0-1,0 p1 w0.3; 1,0-2,0 p1 w0.1; 2,0-3,0 p1 w0.35"},
      {"PW with a pen sets that pen only", "PW.5,2;SP2;PA0,0;PD1,0;SP3;PD2,0;",
       "0,0-1,0 p2 w0.5; 1,0-2,0 p3 w0.35"},
      {"IN restores the default width", "PW.2;IN;PA0,0;PD;PA1,1;", "0,0-1,1 p1 w0.35"},
      {"pen 0 and SP; draw nothing", "SP0;PA0,0;PD;PA1,1;SP;PA2,2;SP4;PA3,3;", "2,2-3,3 p4 w0.35"},
      {"scaling maps user units onto P1 and P2",
       "IP0,0,4000,3000;SC0,100,0,100;PA0,0;PD;PA100,100;"
       "PR-50,0;SC;PA0,0;",
       "0,0-4000,3000 p1 w0.35; 4000,3000-2000,3000 p1 w0.35; 2000,3000-0,0 p1 w0.35"},
      {"default P1 and P2 for scaling", "SC0,10000,0,7200;PA0,0;PD;PA10000,7200;",
       "603,521-10603,7721 p1 w0.35"},
      {"circle from angle 0, pen back at the centre", "PA100,100;CI50,90;PD;PR1,0;",
       "150,100-100,150 p1 w0.35; 100,150-50,100 p1 w0.35; 50,100-100,50 p1 w0.35; "
       "100,50-150,100 p1 w0.35; 100,100-101,100 p1 w0.35"},
      {"arc around a centre", "PA1000,0;PD;AA0,0,180,90;",
       "1000,0-0,1000 p1 w0.35; 0,1000--1000,0 p1 w0.35"},
      {"escape sequences are skipped",
       "\x1b.Y\r\n\x1b.I81;;17:\x1b.N;19:\x1b.M500:\r\nIN;\x1b.(PA0,0;PD;PA1,1;\x1b%-12345X",
       "0,0-1,1 p1 w0.35"},
      {"lower case mnemonics", "pa0,0;pd;pa1,1;", "0,0-1,1 p1 w0.35"},
      {"a label moves the pen on", "DT$;PA0,0;SI.1,.1;DI0,1;LBab$;PD;PR10,0;",
       "0,120-10,120 p1 w0.35"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(Interpret(c.hpgl)), c.strokes);
  }
}

// "pPEN #rrggbb wWIDTH" per stroke and label, in drawing order, joined by "; ".
std::string DescribePens(const RecordingSink& sink) {
  std::string out;
  auto add = [&](int pen, Colour colour, const std::string& width) {
    if (!out.empty()) out += "; ";
    char hex[8];
    out += "p" + std::to_string(pen) + " " + std::string(hex, WriteColour(colour, hex)) + width;
  };
  for (const auto& page : sink.pages) {
    for (const Stroke& s : page.strokes) add(s.pen, s.colour, " w" + Num(s.width_mm));
    for (const auto& label : page.labels) add(label.run.pen, label.run.colour, " label");
  }
  return out;
}

TEST(PlotterTest, PensTakeTheirColourFromTheCarouselOrThePalette) {
  const struct {
    const char* name;
    std::string_view hpgl;
    std::string_view pens;
  } kCases[] = {
      {"a pen plotter's carousel", "SP4;PD1,1;SP9;PD2,2;SP12;PD3,3;",
       "p4 #0000ff w0.35; p9 #000000 w0.35; p12 #0000ff w0.35"},
      {"NP gives the default palette", "NP;SP4;PD1,1;SP7;PD2,2;", "p4 #ffff00 w0.35; p7 #00ffff w0.35"},
      {"pens beyond the palette wrap around pens 1 to size - 1", "NP4;SP5;PD1,1;SP7;PD2,2;",
       "p2 #ff0000 w0.35; p1 #000000 w0.35"},
      {"NP rounds up to a power of two", "NP5;SP7;PD1,1;", "p7 #00ffff w0.35"},
      {"PC sets a colour; a new one applies to what follows",
       "SP1;PC1,148,0,211;PD1,1;PC1,0,158,115;PD2,2;PC1;PD3,3;",
       "p1 #9400d3 w0.35; p1 #009e73 w0.35; p1 #000000 w0.35"},
      {"PC; restores every pen", "PC2,1,2,3;PC3,1,2,3;PC;SP2;PD1,1;SP3;PD2,2;",
       "p2 #ff0000 w0.35; p3 #00ff00 w0.35"},
      {"CR sets the range of PC's values", "CR0,100,0,1000,100,0;PC1,50,2000,25;PD1,1;",
       "p1 #80ffbf w0.35"},
      {"IN restores the palette's colours", "PC1,255,0,0;IN;PD1,1;", "p1 #000000 w0.35"},
      {"pen 0 is white: it draws once it has a colour of its own",
       "NP;SP0;PD1,1;PC0,0,0,255;PD2,2;PC0;PD3,3;", "p0 #0000ff w0.35"},
      {"labels take the pen's colour", "PC2,10,20,30;SP2;LBa\x03", "p2 #0a141e label"},
      {"PW with a pen sets that pen of the palette", "NP4;PW.5,6;SP3;PD1,1;SP2;PD2,2;",
       "p3 #00ff00 w0.5; p2 #ff0000 w0.35"},
      {"WU1: widths in per cent of the P1-P2 diagonal", "WU1;PD1,1;PW1;PD2,2;IP0,0,4000,3000;PD3,3;",
       "p1 #000000 w0.31; p1 #000000 w3.08; p1 #000000 w1.25"},
      {"WU and IN go back to millimetres", "WU1;PW2;WU0;PD1,1;WU1;IN;PW2;PD2,2;",
       "p1 #000000 w0.35; p1 #000000 w2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DescribePens(Interpret(c.hpgl)), c.pens);
  }
}

// Strokes as "x1,y1-x2,y2" and the patterns the sink is told as "[dash gap ...]", adaptive
// ones with an "a", in the order they come, joined by "; ".
class PatternSink : public RecordingSink {
 public:
  void OnStroke(const Stroke& s) override {
    Add(Num(s.from.x) + "," + Num(s.from.y) + "-" + Num(s.to.x) + "," + Num(s.to.y));
  }
  void OnLinePattern(const LinePattern& pattern) override {
    std::string text = "[";
    for (std::size_t i = 0; i < pattern.count; ++i) text += (i > 0 ? " " : "") + Num(pattern.parts[i]);
    text += pattern.adaptive ? "]a" : "]";
    if (pattern.end != LinePattern::End::kRound) {
      text += pattern.end == LinePattern::End::kButt ? " butt" : " square";
    }
    if (pattern.join == LinePattern::Join::kMiter) text += " miter " + Num(pattern.miter_limit);
    if (pattern.join == LinePattern::Join::kBevel) text += " bevel";
    Add(text);
  }
  void Add(const std::string& event) { events += (events.empty() ? "" : "; ") + event; }
  std::string events;
};

TEST(PlotterTest, LineTypesTellTheSinkTheirPatternsBeforeTheLinesDrawnWithThem) {
  // The default P1-P2 diagonal is 12322.34 units; its 4 % is 492.89.
  const struct {
    const char* name;
    std::string_view hpgl;
    std::string_view events;
  } kCases[] = {
      {"a type at the default length", "LT2;PD100,0;", "[246.45 246.45]; 0,0-100,0"},
      {"a length in per cent of the P1-P2 diagonal", "IP0,0,3000,4000;LT1,10;PD1,0;",
       "[0 500]; 0,0-1,0"},
      {"a length in mm; negative types are adaptive", "LT4,2,1;PD1,0;LT-3,1,1;PD2,0;",
       "[64 8 0 8]; 0,0-1,0; [28 12]a; 1,0-2,0"},
      {"a type alone keeps the length", "LT2,1,1;LT3;PD1,0;", "[28 12]; 0,0-1,0"},
      {"LT; is solid, LT99 brings the pattern back", "LT2,1,1;PD1,0;LT;PD2,0;LT99;PD3,0;",
       "[20 20]; 0,0-1,0; []; 1,0-2,0; [20 20]; 2,0-3,0"},
      {"the sink is told only of a change, and only when it is drawn",
       "LT5;LT2,1,1;LT2,1,1;PD1,0,2,0;LT;LT2,1,1;PD3,0;",
       "[20 20]; 0,0-1,0; 1,0-2,0; 2,0-3,0"},
      {"UL patterns are taken in proportion, an odd count ends with an empty gap",
       "UL2,1,3;LT2,1,1;PD1,0;UL3,1,1,2;LT3;PD2,0;UL-4,1,1;LT-4;PD3,0;",
       "[10 30]; 0,0-1,0; [10 10 20 0]; 1,0-2,0; [20 20]a; 2,0-3,0"},
      {"UL index and UL; restore the defaults", "UL2,1,3;UL2;LT2,1,1;PD1,0;UL3,1,1;UL;LT3;PD2,0;",
       "[20 20]; 0,0-1,0; [28 12]; 1,0-2,0"},
      {"IN brings back solid lines and the default patterns", "UL2,1,3;LT2,1,1;PD1,0;IN;LT2,1,1;PD2,2;",
       "[10 30]; 0,0-1,0; [20 20]; 0,0-2,2"},
      {"bad line types and patterns change nothing",
       "LT9;LT2,0;LT2,1,2;LT1.5;UL9,1,1;UL2,0,0;UL2,-1,2;PD1,0;", "0,0-1,0"},
      {"a pattern is never shorter than 0.1 mm", "LT2,0.001,1;PD1,0;", "[2 2]; 0,0-1,0"},
      {"type 0 draws dots where the pen goes", "LT0;PD10,0,20,0;PU30,0;PD40,0;",
       "0,0-0,0; 10,0-10,0; 20,0-20,0; 30,0-30,0; 40,0-40,0"},
      {"LA sets the ends, joins and miter limit; LA; and IN give back round ones",
       "LA1,1,2,1;PD1,0;LA1,2,2,5,3,8;LT2,1,1;PD2,0;LA2,2,3,8;PD3,0;LA;LT;PD4,0;LA1,3;IN;PD5,0;",
       "[] butt miter 5; 0,0-1,0; [20 20] square bevel; 1,0-2,0; [20 20] square miter 8; 2,0-3,0; "
       "[]; 3,0-4,0; 0,0-5,0"},
      {"rectangles and circles are drawn in the pattern", "LT2,1,1;PA0,0;ER10,10;",
       "[20 20]; 0,0-0,10; 0,10-10,10; 10,10-10,0; 10,0-0,0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    PatternSink sink;
    Plotter plotter(sink);
    plotter.SetHardClip(std::nullopt);
    plotter.Feed(c.hpgl);
    plotter.Finish();
    EXPECT_EQ(sink.events, c.events);
  }
}

// Fills as "fill #rrggbb[ opacity] eo|nz: x,y x,y | x,y ..." (outlines split by "|", then
// "~N" for outline N told as a circle "c" or wedge "w", "a" when an arc may draw it, "x"
// when cut), strokes as "x1,y1-x2,y2", and a drawing kept as "{slot ... }", drawn again
// as "again" and its slot, in drawing order, joined by "; ".
class FillSink : public PatternSink {
 public:
  void OnLinePattern(const LinePattern&) override {}
  void OnFill(const Fill& fill) override { Add("fill " + FillText(fill)); }
  static std::string FillText(const Fill& fill) {
    char hex[8];
    std::string text(hex, WriteColour(fill.colour, hex));
    if (fill.opacity < 1) text += " " + Num(fill.opacity);
    text += fill.even_odd ? " eo:" : " nz:";
    std::size_t start = 0;
    for (const std::uint32_t end : fill.ends) {
      if (start > 0) text += " |";
      for (std::size_t i = start; i < end; ++i) {
        text += " " + Num(fill.points[i].x) + "," + Num(fill.points[i].y);
      }
      start = end;
    }
    for (const FillCurve& c : fill.curves) {
      text += " ~" + std::to_string(c.outline) + (c.wedge ? "w" : "c") + (c.arc ? "a" : "") +
              (c.cut ? "x" : "");
    }
    return text;
  }
  // Keeps only drawings repeated.
  bool OnGroupBegin(std::size_t, int slot, bool again) override {
    if (again) Add("{" + std::to_string(slot));
    return again;
  }
  void OnGroupEnd() override { Add("}"); }
  bool OnRepeat(int slot) override {
    Add("again" + std::to_string(slot));
    return true;
  }
  bool OnGroupBeginRunningOn(std::size_t, int slot) override {
    Add("{on" + std::to_string(slot));
    return true;
  }
  bool OnRepeatRunningOn(int slot) override {
    Add("on again" + std::to_string(slot));
    return true;
  }
};

TEST(PlotterTest, FillsPolygonsRectanglesAndWedgesByTheFillType) {
  const struct {
    const char* name;
    std::string_view hpgl;
    std::string_view events;
  } kCases[] = {
      {"RA fills from the pen to a corner, RR by a distance", "PA10,10;RA30,40;RR-5,-5;",
       "fill #000000 eo: 10,10 10,40 30,40 30,10 10,10; fill #000000 eo: 10,10 10,5 5,5 5,10 10,10"},
      {"a polygon of two outlines, drawn only by FP and EP",
       "PA0,0;PM0;PD100,0,100,100;PM1;PU20,20;PD80,20,80,80;PM2;FP;FP1;",
       "fill #000000 eo: 0,0 100,0 100,100 | 20,20 80,20 80,80; "
       "fill #000000 nz: 0,0 100,0 100,100 | 20,20 80,20 80,80"},
      {"EP edges where the pen was down, each outline closed",
       "PA0,0;PM0;PD100,0;PU100,100;PD0,100;PM2;EP;",
       "0,0-100,0; 100,100-0,100; 0,100-0,0"},
      {"a circle in a polygon is an outline of its own", "PA0,0;PM0;CI10,90;PM2;FP;",
       "fill #000000 eo: 10,0 0,10 -10,0 0,-10 10,0 ~0ca"},
      {"a wedge, and a full turn as the circle alone", "PA0,0;WG10,0,90,45;WG-10,0,360,90;",
       "fill #000000 eo: 0,0 10,0 7.07,7.07 0,10 0,0 ~0wa; "
       "fill #000000 eo: -10,0 0,-10 10,0 0,10 -10,0 ~0ca"},
      {"circles among other outlines, visible chords, cut by the paper",
       "PA0,0;PM0;PD100,0,0,100;PM1;PU0,0;CI100,90;PM1;PA8000,0;CI1000,90;PM2;FP;",
       "fill #000000 eo: 0,0 100,0 0,100 | 100,0 0,100 -100,0 0,-100 100,0 | "
       "8160,-500 8160,840 8000,1000 7000,0 7500,-500 ~1c ~2cx"},
      {"circles alike cancel in pairs by the even-odd rule; by the non-zero one, one fills for all",
       "PA0,0;PM0;CI100,90;CI100,90;CI100,90;CI50,90;PM2;FP;FP1;PM0;CI100,90;CI-100,90;CI100,90;PM2;FP1;",
       "fill #000000 eo: 100,0 0,100 -100,0 0,-100 100,0 | 50,0 0,50 -50,0 0,-50 50,0 ~0c ~1c; "
       "fill #000000 nz: 100,0 0,100 -100,0 0,-100 100,0 | 50,0 0,50 -50,0 0,-50 50,0 ~0c ~1c; "
       "fill #000000 nz: 100,0 0,100 -100,0 0,-100 100,0 | -100,0 0,-100 100,0 0,100 -100,0 ~0c ~1c"},
      {"FP again on the same polygon: drawn again, kept, then only referred to",
       "PA0,0;PM0;PD100,0,0,100;PM2;FP;FP;FP;FP;",
       "fill #000000 eo: 0,0 100,0 0,100; {1; fill #000000 eo: 0,0 100,0 0,100; }; again1; again1"},
      {"FP and EP in turn: each is kept by its own",
       "PA0,0;PM0;PD100,0,0,100;PM2;FP;EP;FP;EP;FP;EP;",
       "fill #000000 eo: 0,0 100,0 0,100; 0,0-100,0; 100,0-0,100; 0,100-0,0; "
       "{1; fill #000000 eo: 0,0 100,0 0,100; }; {0; 0,0-100,0; 100,0-0,100; 0,100-0,0; }; "
       "again1; again0"},
      {"a change of pen, rule or polygon between them draws anew",
       "PA0,0;PM0;PD100,0,0,100;PM2;FP;SP2;FP;FP1;PM0;PD9,0,0,9;PM2;FP1;",
       "fill #000000 eo: 0,0 100,0 0,100; fill #ff0000 eo: 0,0 100,0 0,100; "
       "fill #ff0000 nz: 0,0 100,0 0,100; fill #ff0000 nz: 0,100 9,0 0,9"},
      {"EP again likewise; dashes that run on from one edging into the next are kept apart, "
       "to go on from the line before",
       "PA0,0;PM0;PD100,0;PM2;EP;EP;EP;LT2,1,1;EP;EP;EP;",
       "0,0-100,0; 100,0-0,0; {0; 0,0-100,0; 100,0-0,0; }; again0; "
       "0,0-100,0; 100,0-0,0; {on0; 0,0-100,0; 100,0-0,0; }; on again0"},
      {"dashes that begin afresh on each edging draw the same each time; a change of pattern "
       "draws anew, and a line that ends where they begin makes them go on from it",
       "PA0,0;PM0;PD100,0;PM1;PU0,50;PD100,50;PM2;LT2,1,1;EP;EP;EP;LT3,1,1;EP;PU9,9;PD0,0;EP;",
       "0,0-100,0; 100,0-0,0; 0,50-100,50; 100,50-0,50; "
       "{0; 0,0-100,0; 100,0-0,0; 0,50-100,50; 100,50-0,50; }; again0; "
       "0,0-100,0; 100,0-0,0; 0,50-100,50; 100,50-0,50; 9,9-0,0; "
       "{on0; 0,0-100,0; 100,0-0,0; 0,50-100,50; 100,50-0,50; }"},
      {"drawn again by reference, dashes end where they did, and the next edging goes on from there",
       "PA0,0;PM0;PD100,0;PM2;LT2,1,1;EP;PU5,5;PD9,9;EP;PU5,5;PD9,9;EP;EP;",
       "0,0-100,0; 100,0-0,0; 5,5-9,9; {0; 0,0-100,0; 100,0-0,0; }; 5,5-9,9; again0; "
       "{on0; 0,0-100,0; 100,0-0,0; }"},
      {"an adaptive pattern is fitted to each line, so it draws the same again; dots never",
       "PA0,0;PM0;PD100,0;PM2;LT-2,1;EP;EP;EP;LT0;EP;EP;",
       "0,0-100,0; 100,0-0,0; {0; 0,0-100,0; 100,0-0,0; }; again0; "
       "0,0-0,0; 100,0-100,0; 0,0-0,0; 100,0-100,0; 0,0-0,0"},
      {"EW edges a wedge; EP edges the last shape again", "PA0,0;EW100,0,90,90;EP;",
       "0,0-100,0; 100,0-0,100; 0,100-0,0; {0; 0,0-100,0; 100,0-0,100; 0,100-0,0; }"},
      {"a shape again where it was is drawn again by reference; elsewhere anew",
       "PA0,0;RA10,10;RA10,10;RA10,10;PA5,5;RA10,10;",
       "fill #000000 eo: 0,0 0,10 10,10 10,0 0,0; {1; fill #000000 eo: 0,0 0,10 10,10 10,0 0,0; }; "
       "again1; fill #000000 eo: 5,5 5,10 10,10 10,5 5,5"},
      {"shading lets the paper through, or covers with TR0",
       "PC1,0,0,255;FT10,25;RA1,1;TR0;RA2,2;FT;RA3,3;",
       "fill #0000ff 0.25 eo: 0,0 0,1 1,1 1,0 0,0; fill #bfbfff eo: 0,0 0,2 2,2 2,0 0,0; "
       "fill #0000ff eo: 0,0 0,3 3,3 3,0 0,0"},
      {"hatching is drawn with the pen, lines the spacing apart; cross-hatching both ways", "PW.1;FT3,10;RA30,25;FT4,20,45;RA20,20;",
       "0,0-30,0; 0,10-30,10; 0,20-30,20; 0,0-20,20; 20,8.28-8.28,20"},
      {"PCL's pattern 2 is vertical lines", "FT21,2;RA120,10;",
       "108,0-108,10; 54,0-54,10; 0,0-0,10"},
      {"hatch lines closer than the pen's width fill the area", "PW1;FT3,40;RA60,60;FT3,50;RA60,60;",
       "fill #000000 eo: 0,0 0,60 60,60 60,0 0,0; 0,0-60,0; 0,50-60,50"},
      {"PCL's patterns too", "PW1.5;FT21,1;RA60,60;FT21,6;RA-60,60;",
       "fill #000000 eo: 0,0 0,60 60,60 60,0 0,0; fill #000000 eo: 0,0 0,60 -60,60 -60,0 0,0"},
      {"the paper cuts a fill", "PA-1000,0;RA100,100;",
       "fill #000000 eo: -240,0 -240,100 100,100 100,0"},
      {"pen 0 fills nothing until it has a colour", "NP;SP0;RA10,10;PC0,255,0,0;RA5,5;",
       "fill #ff0000 eo: 0,0 0,5 5,5 5,0 0,0"},
      {"nothing is filled while the polygon is open, nor shapes made in it",
       "PM0;PD10,0,10,10;FP;RA5,5;WG5,0,90;", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FillSink sink;
    Plotter plotter(sink);
    plotter.SetHardClip(std::string_view(c.name).find("cut") != std::string_view::npos
                            ? std::optional(kA4Sheet)
                            : std::nullopt);
    plotter.Feed(c.hpgl);
    plotter.Finish();
    EXPECT_EQ(sink.events, c.events);
  }
}

// Takes hatching whole, as "hatch STEP ANGLE[ cross] at X,Y w WIDTH: " and its area as a fill.
class HatchSink : public FillSink {
 public:
  bool OnHatch(const Hatching& h) override {
    Add("hatch " + Num(h.step) + " " + Num(h.angle_deg) + (h.cross ? " cross" : "") + " at " +
        Num(h.origin.x) + "," + Num(h.origin.y) + " w" + Num(h.width_mm) + ": " + FillText(h.area));
    return true;
  }
};

TEST(PlotterTest, HatchingInASolidLineIsOfferedWholeWithItsLinesOnThePaper) {
  const struct {
    const char* name;
    std::string_view hpgl;
    std::string_view events;
  } kCases[] = {  // in a pen 0.1 mm wide
      {"hatching", "FT3,10;RA30,25;", "hatch 10 0 at 0,0 w0.1: #000000 eo: 0,0 0,25 30,25 30,0 0,0"},
      {"cross-hatching is one hatching of both directions, by the polygon's rule",
       "SP2;FT4,20,45;PM0;PD20,0,0,20;PM2;FP1;",
       "hatch 20 45 cross at 0,0 w0.1: #ff0000 nz: 0,0 20,0 0,20"},
      {"an angle is the least turn that gives the same lines", "FT3,10,200;RA5,5;FT4,10,-80;RA5,5;",
       "hatch 10 20 at 0,0 w0.1: #000000 eo: 0,0 0,5 5,5 5,0 0,0; "
       "hatch 10 10 cross at 0,0 w0.1: #000000 eo: 0,0 0,5 5,5 5,0 0,0"},
      {"PCL's patterns 4, 5 and 6", "FT21,4;RA5,5;FT21,5;RA5,5;FT21,6;RA5,5;",
       "hatch 54 135 at 0,0 w0.1: #000000 eo: 0,0 0,5 5,5 5,0 0,0; "
       "hatch 54 0 cross at 0,0 w0.1: #000000 eo: 0,0 0,5 5,5 5,0 0,0; "
       "hatch 54 45 cross at 0,0 w0.1: #000000 eo: 0,0 0,5 5,5 5,0 0,0"},
      // The A4 sheet's corners are (-240, -500) and (8160, 11380): turned a quarter, the
      // plotter's origin lies at (8160 - 500, -500 + 240) on the paper.
      {"a coordinate system turned by RO turns the lines and moves their origin", "RO90;PA0,0;FT3,10,30;RA5,5;",
       "hatch 10 120 at 7660,-260 w0.1: #000000 eo: 7660,-260 7655,-260 7655,-255 7660,-255 7660,-260"},
      // At most 4096 lines across the area each way: 20000 units one way, 40000 the other.
      {"cross-hatching widened to lines of its own each way is two hatchings", "FT4,5;RA40000,20000;",
       "hatch 5 0 at 0,0 w0.1: #000000 eo: 0,0 0,0 0,11380 8160,11380 8160,0; "
       "hatch 9.77 90 at 0,0 w0.1: #000000 eo: 0,0 0,0 0,11380 8160,11380 8160,0"},
      {"the paper cuts the area", "PA-1000,0;FT3,10;RA100,100;",
       "hatch 10 0 at 0,0 w0.1: #000000 eo: -240,0 -240,100 100,100 100,0"},
      {"nothing is offered for an area off the paper", "PA-1000,0;FT3,10;RA-900,100;", ""},
      {"hatching in a line pattern is drawn as strokes", "LT2;FT3,10;RA30,15;", "0,0-30,0; 0,10-30,10"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    HatchSink sink;
    Plotter plotter(sink);
    plotter.SetHardClip(kA4Sheet);
    plotter.Feed("PW.1;");
    plotter.Feed(c.hpgl);
    plotter.Finish();
    EXPECT_EQ(sink.events, c.events);
  }
}

TEST(LinePatternTest, AnAdaptivePatternFitsAWholeNumberOfTimes) {
  LinePattern pattern;
  pattern.count = 2;
  pattern.parts = {60, 40};
  pattern.adaptive = true;
  EXPECT_DOUBLE_EQ(pattern.StretchFor(250), 250.0 / 300);  // three patterns
  EXPECT_DOUBLE_EQ(pattern.StretchFor(240), 240.0 / 200);  // two
  EXPECT_DOUBLE_EQ(pattern.StretchFor(30), 0.3);           // never less than one
  EXPECT_DOUBLE_EQ(pattern.StretchFor(0), 1);
}

TEST(PlotterTest, ThePaperClipsAsAPlottersHardClipLimits) {
  // The upright A4 sheet runs from -240 to 8160 along x and from -500 to 11380 along y.
  const struct {
    const char* name;
    std::string_view hpgl;
    std::string_view strokes;
    std::size_t labels;
  } kCases[] = {
      {"on the sheet", "PA0,0;PD;PA7923,10866;", "0,0-7923,10866 p1 w0.35", 0},
      {"cut at the edge", "PA0,0;PD;PA9000,0;PA9000,100;PA0,100;",
       "0,0-8160,0 p1 w0.35; 8160,100-0,100 p1 w0.35", 0},
      {"cut at both edges", "PA-1000,5000;PD;PA9000,5000;", "-240,5000-8160,5000 p1 w0.35", 0},
      {"entirely off", "PA-1000,-1000;PD;PA-2000,-2000;PA-3000,12000;PA9000,12000;", "", 0},
      {"a huge circle around the sheet", "PA4000,5000;CI999999999,.5;", "", 0},
      {"a label off the sheet, one running off it", "PA20000,0;LBoff\x03PA8100,0;LBon\x03", "", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto sink = Interpret(c.hpgl, kA4Sheet);
    EXPECT_EQ(Describe(sink), c.strokes);
    EXPECT_EQ(Labels(sink).size(), c.labels);
    EXPECT_EQ(sink.pages.size(), c.strokes.empty() && c.labels == 0 ? 0u : 1u);
  }
}

// Keeps arcs apart from strokes.
class ArcSink : public RecordingSink {
 public:
  void OnArc(const Arc& arc) override { arcs.push_back(arc); }
  std::vector<Arc> arcs;
};

std::string DescribeArcs(std::string_view hpgl) {
  ArcSink sink;
  Plotter plotter(sink);
  plotter.SetHardClip(std::nullopt);
  plotter.Feed(hpgl);
  plotter.Finish();
  std::string out;
  for (const Arc& a : sink.arcs) {
    out += "arc " + Num(a.centre.x) + "," + Num(a.centre.y) + " r" + Num(a.radius) + " from " +
           Num(a.start_deg) + " by " + Num(a.sweep_deg) + "; ";
  }
  return out + std::to_string(sink.AllStrokes().size()) + " strokes";
}

TEST(PlotterTest, FineCirclesAndArcsAreArcsCoarseOnesTheirChords) {
  // A chord shows where it lies 0.1 mm (4 units) or more from its circle.
  const struct {
    std::string_view hpgl;
    std::string_view drawn;
  } kCases[] = {
      {"PA100,200;CI3000,.5;", "arc 100,200 r3000 from 0 by 360; 0 strokes"},
      {"PA100,200;CI-3000;", "arc 100,200 r3000 from 180 by 360; 0 strokes"},  // 2.9 units
      {"PA100,200;CI3000,90;", "4 strokes"},                                   // a square
      {"PA4000,5000;CI5000;", "72 strokes"},                                   // 4.8 units
      {"PA1000,0;PD;AA0,0,90,1;PR0,1;", "arc 0,0 r1000 from 0 by 90; 1 strokes"},
      {"PA0,1000;PD;AR0,-1000,-90,1;", "arc 0,0 r1000 from 90 by -90; 0 strokes"},
      {"PA1000,0;AA0,0,90,1;PD;PR0,1;", "1 strokes"},  // pen up: the pen only moves
      // Circles and wedges of the polygon buffer are edged as CI and AA draw them.
      {"PA100,200;PM0;CI3000;PM2;EP;", "arc 100,200 r3000 from 0 by 360; 0 strokes"},
      {"PA0,0;EW-3000,10,-80;", "arc 0,0 r3000 from 190 by -80; 2 strokes"},
      {"PA0,0;EW3000,10,80,90;", "3 strokes"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hpgl);
    EXPECT_EQ(DescribeArcs(c.hpgl), c.drawn);
  }
  // After an arc the pen stands at its end; without an arc of its own a sink gets strokes.
  const auto sink = Interpret("PA1000,0;PD;AA0,0,90,1;PR0,1;");
  ASSERT_FALSE(sink.pages.empty());
  const Stroke& last = sink.pages[0].strokes.back();
  EXPECT_EQ(Num(last.from.x) + "," + Num(last.from.y) + "-" + Num(last.to.x) + "," + Num(last.to.y),
            "0,1000-0,1001");
}

// Takes chords whole, as a sink that draws them itself does.
class ChordSink : public RecordingSink {
 public:
  bool OnChords(const Chords& c) override {
    chords.push_back(c);
    return true;
  }
  std::vector<Chords> chords;
};

TEST(PlotterTest, VisibleChordsAreOfferedWholeAtTheVerticesTheirStrokesHave) {
  // The A4 sheet runs from -240 to 8160 along x and from -500 to 11380 along y.
  const struct {
    std::string_view hpgl;
    std::string_view chords;  // centre, radius, start, step, count; "cut" when the paper cuts them
  } kCases[] = {
      {"PA4000,5000;CI3000,6;", "4000,5000 r3000 from 0 by 6 x60"},
      {"PA4000,5000;CI-3000,7;", "4000,5000 r3000 from 180 by 6.92 x52"},
      {"PA4000,5000;CI5000;", "4000,5000 r5000 from 0 by 5 x72 cut"},
      {"PA4000,5000;CI3000,90;", "4000,5000 r3000 from 0 by 90 x4"},
      {"PA1000,5000;PD;AA4000,5000,-250,7;", "4000,5000 r3000 from 180 by -6.94 x36"},
      {"PA4000,8000;PD;AR0,-3000,100,10;", "4000,5000 r3000 from 90 by 10 x10"},
      {"PA4000,5000;PM0;CI3000,6;PM2;EP;", "4000,5000 r3000 from 0 by 6 x60"},
      {"PA4000,5000;EW-3000,0,360,6;", "4000,5000 r3000 from 180 by 6 x60"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hpgl);
    ChordSink taken;
    Plotter plotter(taken);
    plotter.Feed(c.hpgl);
    plotter.Finish();
    ASSERT_EQ(taken.chords.size(), 1u);
    EXPECT_TRUE(taken.AllStrokes().empty());
    const Chords& k = taken.chords[0];
    EXPECT_EQ(Num(k.centre.x) + "," + Num(k.centre.y) + " r" + Num(k.radius) + " from " +
                  Num(k.start_deg) + " by " + Num(k.step_deg) + " x" + std::to_string(k.count) +
                  (k.cut_by ? " cut" : ""),
              c.chords);
    if (k.cut_by) {
      EXPECT_EQ(*k.cut_by, kA4Sheet);
    }
    // Refused, the same chords come as strokes, each from vertex i to vertex i + 1.
    const auto strokes = Interpret(c.hpgl, kA4Sheet).AllStrokes();
    if (k.cut_by) {
      EXPECT_LT(strokes.size(), static_cast<std::size_t>(k.count));
      continue;
    }
    ASSERT_EQ(strokes.size(), static_cast<std::size_t>(k.count));
    for (int i = 0; i < k.count; ++i) {
      const Stroke& s = strokes[static_cast<std::size_t>(i)];
      for (const auto& [drawn, vertex] : {std::pair{s.from, k.Vertex(i)}, {s.to, k.Vertex(i + 1)}}) {
        EXPECT_NEAR(drawn.x, vertex.x, 1e-6) << "chord " << i;
        EXPECT_NEAR(drawn.y, vertex.y, 1e-6) << "chord " << i;
      }
    }
  }
  // The pen ends where the strokes would leave it, and chords entirely off the paper are
  // neither offered nor drawn (a pentagon left of the sheet whose circle reaches onto it).
  ChordSink taken;
  Plotter plotter(taken);
  plotter.Feed("PA1000,5000;PD;AA4000,5000,-250,7;PR0,1;PU;PA-1500,5000;CI-1400,72;");
  plotter.Finish();
  const auto strokes =
      Interpret("PA1000,5000;PD;AA4000,5000,-250,7;PR0,1;", kA4Sheet).AllStrokes();
  ASSERT_EQ(taken.chords.size(), 1u);
  ASSERT_EQ(taken.AllStrokes().size(), 1u);
  EXPECT_EQ(taken.AllStrokes()[0].from, strokes.back().from);
  // Dashed chords are offered too, the pattern told first; the dots of LT0 are not chords.
  struct PatternAndChordSink : ChordSink {
    void OnLinePattern(const LinePattern& p) override { patterns.push_back(p.count); }
    bool OnChords(const Chords& c) override {
      patterns.push_back(-1);
      return ChordSink::OnChords(c);
    }
    std::vector<int> patterns;
  } dashed;
  Plotter dashing(dashed);
  dashing.Feed("PA4000,5000;LT2;CI3000,6;LT0;CI3000,6;LT;CI3000,6;");
  dashing.Finish();
  EXPECT_EQ(dashed.chords.size(), 2u);
  EXPECT_EQ(dashed.AllStrokes().size(), 61u);  // the dots at the ends of the chords
  EXPECT_EQ(dashed.patterns, (std::vector<int>{2, -1, 0, -1}));
}

// A number as PE writes it: its sign in the lowest bit, least significant digit first.
std::string Encoded(int n, bool base32 = false) {
  const unsigned base = base32 ? 32 : 64;
  unsigned v = n < 0 ? static_cast<unsigned>(-n) * 2 + 1 : static_cast<unsigned>(n) * 2;
  std::string out;
  for (; v >= base; v /= base) out += static_cast<char>(63 + v % base);
  out += static_cast<char>((base32 ? 95 : 191) + v);
  return out;
}

class OrientationSink : public RecordingSink {
 public:
  void OnOrientation(bool landscape) override { orientations += landscape ? 'L' : 'P'; }
  std::string orientations;
};

TEST(PlotterTest, EncodedPolylinesInsidePclAreDrawn) {
  const std::string move_and_draw =
      "=" + Encoded(100) + Encoded(200) + "\r\n" + Encoded(10) + Encoded(-10);
  const struct {
    const char* name;
    std::string hpgl;
    std::string_view strokes;
  } kCases[] = {
      {"base 64, absolute, pen up flag", "PE<" + move_and_draw + ";",
       "100,200-110,190 p1 w0.35"},
      {"relative pairs, a pen chosen", "PA50,50;PE:" + Encoded(3) + Encoded(10) + Encoded(20) + ";",
       "50,50-60,70 p3 w0.35"},
      {"fraction bits", "PE>" + Encoded(1) + "<=" + Encoded(200) + Encoded(400) + Encoded(21) +
                            Encoded(-21) + ";",
       "100,200-110.5,189.5 p1 w0.35"},
      {"base 32", "PE7<=" + Encoded(100, true) + Encoded(200, true) + Encoded(1000, true) +
                      Encoded(0, true) + ";",
       "100,200-1100,200 p1 w0.35"},
      {"PCL around HP-GL/2; PCL text between is not drawn",
       "\x1b" "E\x1b&l1o0E\x1b%0BIN;PA0,0;PD;PA5,5;\x1b%0A\x1b*b3WPD1PD1,1;PU;\x1b%1BPD9,9;",
       "0,0-5,5 p1 w0.35; 5,5-9,9 p1 w0.35"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(Interpret(c.hpgl)), c.strokes);
  }
  OrientationSink sink;
  Plotter plotter(sink);
  plotter.Feed("\x1b" "E\x1b&l1O\x1b%0BIN;\x1b%0A\x1b&l0O\x1b%0B");
  plotter.Finish();
  EXPECT_EQ(sink.orientations, "LP");
}

TEST(PlotterTest, LabelEndsAtTheTerminatorAndMovesThePenByWholeCells) {
  // Default terminator ETX; after DT$ the "$" ends the label and is not drawn.
  auto sink = Interpret("PA0,0;SI.1,.1;LBab\x03PD;PR1,0;PU;DT$;PA0,0;LBx$y\x03$;PD;PR1,0;");
  auto labels = Labels(sink);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].text, "ab");
  EXPECT_EQ(labels[1].text, "x");
  // Two cells of 1.5 x 0.1 cm each move the pen 120 units along the text.
  EXPECT_EQ(Describe(sink), "120,0-121,0 p1 w0.35; 60,0-61,0 p1 w0.35");
  // "DT" followed by ";" restores ETX, so "$" is text again.
  sink = Interpret("DT$DT;LBa$b\x03");
  labels = Labels(sink);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].text, "a$b");
}

TEST(PlotterTest, LabelTakesSizeDirectionPenAndCp437BytesAsWritten) {
  const std::string hpgl =
      "IN;SP2;DT$PA7900,400;\r\nSI.25.25;\r\nDI0,1;\r\nLBK\x81hl \x84\x94$;\r\n";
  const auto sink = Interpret(hpgl);
  ASSERT_EQ(sink.pages.size(), 1u);
  ASSERT_EQ(sink.pages[0].labels.size(), 1u);
  const auto& label = sink.pages[0].labels[0];
  EXPECT_EQ(label.text, "K\x81hl \x84\x94");
  EXPECT_DOUBLE_EQ(label.run.width_cm, 0.25);  // "SI.25.25" is two numbers, 0.25 and 0.25
  EXPECT_DOUBLE_EQ(label.run.height_cm, 0.25);
  EXPECT_DOUBLE_EQ(label.run.angle_deg, 90);
  EXPECT_EQ(label.run.pen, 2);
  EXPECT_EQ(label.run.origin, (Point{7900, 400}));
}

TEST(PlotterTest, LabelLineControlsStartNewRuns) {
  // CR returns to the start of the line, LF moves one line (two character heights) down,
  // BS one cell back; other control bytes print nothing.
  const auto labels = Labels(Interpret("PA100,100;SI.1,.1;LBab\r\ncd\bX\x07Y\x03"));
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0].text, "ab");
  EXPECT_EQ(labels[1].text, "cd");
  EXPECT_EQ(labels[1].run.origin, (Point{100, 20}));
  EXPECT_EQ(labels[2].text, "XY");
  EXPECT_EQ(labels[2].run.origin, (Point{160, 20}));
}

TEST(PlotterTest, RelativeSizeFollowsP1AndP2) {
  // SR in per cent of P2 - P1; the default size after IN is 0.75 % by 1.5 %.
  auto sink = Interpret("IP0,0,10000,8000;SR1,2;LBa\x03IN;IP0,0,10000,8000;LBb\x03");
  ASSERT_EQ(sink.pages.size(), 2u);
  EXPECT_DOUBLE_EQ(sink.pages[0].labels[0].run.width_cm, 0.25);
  EXPECT_DOUBLE_EQ(sink.pages[0].labels[0].run.height_cm, 0.4);
  EXPECT_DOUBLE_EQ(sink.pages[1].labels[0].run.width_cm, 0.1875);
  EXPECT_DOUBLE_EQ(sink.pages[1].labels[0].run.height_cm, 0.3);
}

// "TEXT@x,y" per label run, with " aANGLE" when not 0 and " WxH" (in units) when not 40 by 40,
// and "; pen X,Y" for where the pen stands afterwards (from a dot drawn there).
std::string DescribeLabels(std::string_view hpgl, std::optional<Rect> sheet = std::nullopt) {
  const auto sink = Interpret(std::string(hpgl) + "PD;PR0,0;", sheet);
  std::string out;
  for (const auto& label : Labels(sink)) {
    const LabelRun& r = label.run;
    if (!out.empty()) out += " ";
    out += label.text + "@" + Num(r.origin.x) + "," + Num(r.origin.y);
    if (r.angle_deg != 0) out += " a" + Num(r.angle_deg);
    if (std::abs(r.width_cm - 0.1) > 1e-9 || std::abs(r.height_cm - 0.1) > 1e-9) {
      out += " " + Num(r.width_cm * 400) + "x" + Num(r.height_cm * 400);
    }
  }
  const auto strokes = sink.AllStrokes();
  if (!strokes.empty()) {
    out += "; pen " + Num(strokes.back().to.x) + "," + Num(strokes.back().to.y);
  }
  return out;
}

TEST(PlotterTest, LabelOriginPlacesEachLineByItsLengthAndHeight) {
  // Characters 40 units wide and high in cells of 60: "ab" is 100 units long (the last
  // cell's spacing not counted), and the pen ends 120 units after the line's start.
  const struct {
    std::string_view hpgl;
    std::string_view labels;
  } kCases[] = {
      {"LO;LBab\x03", "ab@0,0; pen 120,0"},
      {"LO1;LBab\x03", "ab@0,0; pen 120,0"},
      {"LO2;LBab\x03", "ab@0,-20; pen 120,-20"},
      {"LO3;LBab\x03", "ab@0,-40; pen 120,-40"},
      {"LO4;LBab\x03", "ab@-50,0; pen 70,0"},
      {"LO5;LBab\x03", "ab@-50,-20; pen 70,-20"},
      {"LO6;LBab\x03", "ab@-50,-40; pen 70,-40"},
      {"LO7;LBab\x03", "ab@-100,0; pen 20,0"},
      {"LO9;LBab\x03", "ab@-100,-40; pen 20,-40"},
      // From 11 on, half a character further from the pen; 15 is 5.
      {"LO11;LBab\x03", "ab@20,20; pen 140,20"},
      {"LO13;LBab\x03", "ab@20,-60; pen 140,-60"},
      {"LO15;LBab\x03", "ab@-50,-20; pen 70,-20"},
      {"LO17;LBab\x03", "ab@-120,20; pen 0,20"},
      {"LO19;LBab\x03", "ab@-120,-60; pen 0,-60"},
      {"LO21;LBab\x03", "ab@0,0; pen 120,0"},
      // Out of range: the origin in force stays.
      {"LO7;LO10;LO0;LO5.5;LBab\x03", "ab@-100,0; pen 20,0"},
      // Every line on its own; CR goes back to where the label began.
      {"LO6;LBab\r\ncdef\x03", "ab@-50,-40 cdef@-110,-120; pen 130,-120"},
      // Turned with the direction: the label runs up, centred on the pen.
      {"DI0,1;LO4;LBab\x03", "ab@0,-50 a90; pen 0,70"},
      // A back space stays within the line: "a", then "xb" over its cell.
      {"LO7;LBa\bxb\x03", "a@-100,0 xb@-100,0; pen 20,0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hpgl);
    EXPECT_EQ(DescribeLabels("PA0,0;SI.1,.1;" + std::string(c.hpgl)), c.labels);
  }
  // IN and DF go back to 1.
  EXPECT_EQ(DescribeLabels("LO9;DF;SI.1,.1;LBab\x03"), "ab@0,0; pen 120,0");
}

TEST(PlotterTest, FontsGiveTheSizeUnlessSiOrSrOverrideIt) {
  // 10 characters per inch: cells of 0.254 cm; the height follows at 1.44 times the width.
  // 18 points: a capital height of 18/72 inch * 2/3.
  const struct {
    const char* name;
    std::string_view hpgl;
    std::string_view labels;
  } kCases[] = {
      {"pitch", "SD1,21,2,0,3,10;LBa\x03", "a@0,0 67.73x97.54"},
      {"pitch and height", "SD2,0,3,10,4,18;LBa\x03", "a@0,0 67.73x169.33"},
      {"proportional: the height alone", "SD2,1,3,10,4,18;LBa\x03", "a@0,0 117.59x169.33"},
      {"no size: 9 pitch", "SD1,21;LBa\x03", "a@0,0 75.26x108.37"},
      {"a bad pitch is left out", "SD3,0,4,-5;LBa\x03", "a@0,0 75.26x108.37"},
      {"SI overrides the font", "SD3,10;SI.1,.1;LBa\x03", "a@0,0"},
      {"SI; gives the font back", "SI.1,.1;SD3,10;SI;LBa\x03", "a@0,0 67.73x97.54"},
      {"SR; too", "SR1,1;SD3,10;SR;LBa\x03", "a@0,0 67.73x97.54"},
      {"SD; is the default size", "SD3,10;SD;LBa\x03", "a@0,0 75x108"},
      {"SO and SI switch within a label, each font its own cells",
       "SD3,10;AD3,5;LBa\x0e" "bc\x0f" "d\x03",
       "a@0,0 67.73x97.54 bc@101.6,0 135.47x195.07 d@508,0 67.73x97.54"},
      {"SA and SS choose for the labels that follow", "SD3,10;AD3,5;SA;LBa\x03SS;LBb\x03",
       "a@0,0 135.47x195.07 b@203.2,0 67.73x97.54"},
      {"DF forgets the fonts", "AD3,5;SA;DF;LBa\x03", "a@0,0 75x108"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string labels = DescribeLabels("PA0,0;" + std::string(c.hpgl));
    EXPECT_EQ(labels.substr(0, labels.find(';')), c.labels);
  }
}

TEST(PlotterTest, LabelSettingsNotDrawnAreWarnedAboutOnceTheyMatter) {
  const auto sink = Interpret("SL0;CS0;CA0;LM0;SB1;CF1;SL.5;SL.2;CS7;CA7;LM1;FI5;SB0;PA0,0;LBa\x03");
  std::string mnemonics;
  for (const std::string& w : sink.warnings) mnemonics += w.substr(0, 3);
  EXPECT_EQ(mnemonics, "SL:CS:CA:LM:FI:");
  EXPECT_EQ(Labels(sink).size(), 1u);
}

TEST(PlotterTest, SizesAbsoluteAndRelativeInBothForms) {
  const struct {
    std::string_view hpgl;
    std::string_view labels;
  } kCases[] = {
      {"SI.2,.3;", "a@0,0 80x120"},
      {"SI.2.3;", "a@0,0 80x120"},  // the second point starts the second number
      {"SI 0.2 , 0.3 ;", "a@0,0 80x120"},
      {"SI-.2,-.3;", "a@0,0 80x120"},  // mirrored sizes are drawn unmirrored
      {"SI.2;", "a@0,0 75x108"},       // one number is no size
      {"SR2,5;", "a@0,0 200x360"},     // per cent of 10000 by 7200 units
      {"SR2,5;IP0,0,1000,1000;", "a@0,0 20x50"},
      {"SI.2,.3;SR;", "a@0,0 75x108"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hpgl);
    const std::string labels = DescribeLabels("PA0,0;" + std::string(c.hpgl) + "LBa\x03");
    EXPECT_EQ(labels.substr(0, labels.find(';')), c.labels);
  }
}

TEST(PlotterTest, ExtraSpaceAndVerticalPathsPlaceCharacterByCharacter) {
  const struct {
    std::string_view hpgl;
    std::string_view labels;
  } kCases[] = {
      // Half a cell more between characters, a line more between lines.
      {"ES.5,1;LBab\r\nc\x03", "a@0,0 b@90,0 c@0,-160; pen 90,-160"},
      {"ES.5;ES;LBab\x03", "ab@0,0; pen 120,0"},
      // Down the page: each character a line (two heights) below the last; the next line
      // to the left, or to the right when reversed.
      {"DV1;LBab\r\nc\x03", "a@0,0 b@0,-80 c@-60,0; pen -60,-80"},
      {"DV1,1;LBa\r\nc\x03", "a@0,0 c@60,0; pen 60,-80"},
      {"DV2;LBab\x03", "a@0,0 b@-60,0; pen -120,0"},
      {"DV3;LBab\x03", "a@0,0 b@0,80; pen 0,160"},
      {"DV1;DV;LBab\x03", "ab@0,0; pen 120,0"},
      // CP moves by the same cells and lines.
      {"ES1;CP2,1;LBa\x03", "a@240,80; pen 360,80"},
      {"DV1;CP1,0;LBa\x03", "a@0,-80; pen 0,-160"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hpgl);
    EXPECT_EQ(DescribeLabels("PA0,0;SI.1,.1;" + std::string(c.hpgl)), c.labels);
  }
}

TEST(PlotterTest, TicksAndSymbolsAtThePen) {
  // Ticks are 0.5 % of P2 - P1 each way after IN (36 units up and down by default P1, P2);
  // the pen neither moves nor changes its state.
  EXPECT_EQ(Describe(Interpret("IN;PA100,100;XT;YT;TL2,1;XT;TL1;YT;PR10,0;")),
            "100,136-100,64 p1 w0.35; 150,100-50,100 p1 w0.35; 100,244-100,28 p1 w0.35; "
            "200,100-100,100 p1 w0.35");
  // SM draws its character centred on every point the pen reaches, up or down; SM; ends it.
  EXPECT_EQ(DescribeLabels("SI.1,.1;SM*;PA100,100;PD200,100,300,100;PU;SM;PA0,0;"),
            "*@80,80 *@180,80 *@280,80; pen 0,0");
}

TEST(PlotterTest, RotationTurnsTheCoordinateSystemOnThePaper) {
  // An upright A4 sheet: x from -240 to 8160, y from -500 to 11380. Turned by 90 degrees
  // the x axis runs up the paper from its lower-right corner.
  const struct {
    std::string_view hpgl;
    std::string_view strokes;
  } kCases[] = {
      {"RO0;PA0,0;PD100,0;", "0,0-100,0 p1 w0.35"},
      {"RO90;PA0,0;PD100,0;", "7660,-260-7660,-160 p1 w0.35"},
      {"RO180;PA0,0;PD100,0;", "7920,10880-7820,10880 p1 w0.35"},
      {"RO270;PA0,0;PD100,0;", "260,11140-260,11040 p1 w0.35"},
      {"RO90;RO0;PA0,0;PD100,0;", "0,0-100,0 p1 w0.35"},
      {"RO45;PA0,0;PD100,0;", "0,0-100,0 p1 w0.35"},  // not a quarter turn: ignored
      {"RO90;IN;PA0,0;PD100,0;", "0,0-100,0 p1 w0.35"},
      // The pen stays where it is on the paper.
      {"PA100,200;RO90;PD;PR0,0;", "100,200-100,200 p1 w0.35"},
      // The paper's edges still clip: 12000 units up the turned x axis is off the sheet.
      {"RO90;PA0,0;PD12000,0;", "7660,-260-7660,11380 p1 w0.35"},
      // P1 and P2 keep their rectangle on the paper; P1 is its lower-left corner as the
      // turned system sees it.
      {"IP0,0,4000,2000;SC0,1,0,1;PA0,0;PD1,1;RO90;PA0,0;PD1,1;",
       "0,0-4000,2000 p1 w0.35; 4000,2000-4000,0 p1 w0.35; 4000,0-0,2000 p1 w0.35"},
      {"IP0,0,4000,2000;RO90;RO0;SC0,1,0,1;PA0,0;PD1,1;", "0,0-4000,2000 p1 w0.35"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hpgl);
    EXPECT_EQ(Describe(Interpret(c.hpgl, kA4Sheet)), c.strokes);
  }
  // IP; gives the default P1 and P2 where they lie unturned, here turned about the origin.
  EXPECT_EQ(Describe(Interpret("RO90;IP;SC0,1,0,1;PA0,0;PD1,1;")), "10603,521-603,7721 p1 w0.35");
  // Labels and arcs turn with it.
  EXPECT_EQ(DescribeLabels("RO90;PA0,0;SI.1,.1;LBa\x03", kA4Sheet), "a@7660,-260 a90; pen 7660,-200");
  EXPECT_EQ(DescribeLabels("RO270;DI0,1;PA0,0;SI.1,.1;LBa\x03", kA4Sheet),
            "a@260,11140; pen 320,11140");
  EXPECT_EQ(DescribeArcs("RO180;PA1000,0;PD;AA0,0,90,1;"), "arc 0,0 r1000 from 180 by 90; 0 strokes");
}

TEST(PlotterTest, PlotSizeCutsTheHardClipAndTurnsThePaper) {
  const struct {
    std::string_view hpgl;
    std::string_view strokes;
    std::string_view orientations;
  } kCases[] = {
      // 4000 by 2000 units from the sheet's corner: landscape, cut at x 3760 and y 1500.
      {"PS4000,2000;PA0,0;PD9000,9000;", "0,0-1500,1500 p1 w0.35", "L"},
      {"PS2000,4000;PA0,0;PD9000,0;", "0,0-1760,0 p1 w0.35", "P"},
      // The length alone cuts along x only; the paper stays as it is.
      {"PS4000;PA0,0;PD9000,0,9000,20000;", "0,0-3760,0 p1 w0.35", ""},
      {"PS4000,2000;PS;PA0,0;PD9000,0;", "0,0-9000,0 p1 w0.35", "L"},
      {"PS-5,0;PA0,0;PD9000,0;", "0,0-8160,0 p1 w0.35", ""},
      // In a printer's job the page is PCL's.
      {"\x1b%0BPS4000,2000;PA0,0;PD9000,0;", "0,0-8160,0 p1 w0.35", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hpgl);
    OrientationSink sink;
    Plotter plotter(sink);
    plotter.Feed(c.hpgl);
    plotter.Finish();
    EXPECT_EQ(Describe(sink), c.strokes);
    EXPECT_EQ(sink.orientations, c.orientations);
  }
  // Paper fitted to the drawing reaches as far as the plotter; the plot's edges still cut.
  RecordingSink sink;
  Plotter plotter(sink);
  plotter.SetHardClip(kPlotterReach);
  plotter.Feed("PS20000,10000;PA0,0;PD30000,0;");
  plotter.Finish();
  EXPECT_EQ(Describe(sink), "0,0-19760,0 p1 w0.35");
}

TEST(PlotterTest, BeginPlotIsInAndQuotedStringsHoldNoInstructions) {
  EXPECT_EQ(Describe(Interpret("SP2;PW.1;PA5,5;PD;PA6,6;BP1,\"PD;PA9,9;\",2,1;PD;PA1,1;"
                               "CO\"PA 7,7; PD 8,8\";PU;")),
            "5,5-6,6 p2 w0.1; 0,0-1,1 p2 w0.35");
  const auto sink = Interpret("BP;PD1,1;BP5,1;PD2,2;CO\"unclosed PD9,9");
  EXPECT_EQ(sink.pages.size(), 2u);
  EXPECT_TRUE(sink.warnings.empty());
}

TEST(PlotterTest, PagesEndAtInAfterADrawingAndAtPg) {
  const struct {
    std::string_view hpgl;
    std::size_t pages;
  } kCases[] = {
      {"", 0},
      {"IN;IN;SP1;PA5,5;", 0},                   // moves alone draw nothing
      {"IN;SP1;DT$PW.3;PA0,0;PD;PA1,1;PU;", 1},  // the end of the input ends the page
      {"IN;PD1,1;IN;SP1;DT$PD2,2;IN;", 2},       // a trailing IN opens no empty page
      {"PD1,1;PG;PG;PD2,2;PG;", 2},
      {"LBx\x03IN;LBy\x03", 2},  // labels are drawings too
      {"SP0;PD1,1;IN;", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hpgl);
    EXPECT_EQ(Interpret(c.hpgl).pages.size(), c.pages);
  }
}

TEST(PlotterTest, WarnsOncePerUnknownOrPartlyDrawnMnemonic) {
  const auto sink = Interpret("IN;ZZ1;ZZ2;QQ;BLa\x03BLb\x03VS10;PA0,0;PD;PA1,1;zz;");
  ASSERT_EQ(sink.warnings.size(), 3u);
  EXPECT_EQ(sink.warnings[0], "ZZ: unknown instruction skipped (first at byte 3)");
  EXPECT_EQ(sink.warnings[1].substr(0, 4), "QQ: ");
  EXPECT_EQ(sink.warnings[2], "BL: buffered label skipped (first at byte 14)");
  EXPECT_EQ(Describe(sink), "0,0-1,1 p1 w0.35");
}

TEST(PlotterTest, PiecesOfAnySizeGiveTheSameDrawing) {
  const std::string plot = testing::ReadFile(std::string(HPGLVIEW_TESTDATA) + "/strip_chart.hpgl");
  ASSERT_FALSE(plot.empty());
  const auto whole = Interpret(plot);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    SCOPED_TRACE(piece);
    RecordingSink sink;
    Plotter plotter(sink);
    for (std::size_t i = 0; i < plot.size(); i += piece) {
      plotter.Feed(std::string_view(plot).substr(i, piece));
    }
    plotter.Finish();
    EXPECT_EQ(Describe(sink), Describe(whole));
    ASSERT_EQ(sink.pages.size(), whole.pages.size());
    for (std::size_t p = 0; p < sink.pages.size(); ++p) {
      ASSERT_EQ(sink.pages[p].labels.size(), whole.pages[p].labels.size());
      for (std::size_t l = 0; l < sink.pages[p].labels.size(); ++l) {
        EXPECT_EQ(sink.pages[p].labels[l].text, whole.pages[p].labels[l].text);
      }
    }
  }
}

// A sink whose output is `per_arc` bytes for each arc it was given (no bar without it).
class MeteredSink : public RecordingSink {
 public:
  explicit MeteredSink(std::optional<std::uint64_t> per_arc) : per_arc_(per_arc) {}
  void OnArc(const Arc&) override { ++arcs_; }
  std::optional<std::uint64_t> BytesOut() const override {
    if (!per_arc_) return std::nullopt;
    return *per_arc_ * arcs_;
  }

 private:
  std::optional<std::uint64_t> per_arc_;
  std::uint64_t arcs_ = 0;
};

TEST(PlotterTest, ReadingStopsWhereTheSinksOutputPassesItsBarAndThePageIsLeftOpen) {
  // The circle writes all of the output; the plot is 24 bytes, 10 of them before the circle.
  const std::string plot = "SP1;PD0,0;CI100;PD50,50;";
  const struct {
    std::string_view name;
    std::optional<std::uint64_t> per_arc;
    std::uint64_t allowance;
    bool stops;
  } kCases[] = {
      {"within what the bytes before it allow", 32 * 10, 0, false},
      {"past what the whole plot allows", 32 * 24 + 1, 0, true},
      {"within the allowance", 32 * 10 + 1000, 1000, false},
      {"past the allowance", 32 * 24 + 1001, 1000, true},
      {"a sink with no bar", std::nullopt, 0, false},
  };
  for (const auto& c : kCases) {
    for (const bool direct : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (direct ? ", read directly" : ", read the general way"));
      MeteredSink sink(c.per_arc);
      Plotter plotter(sink);
      plotter.SetDirectReading(direct);
      plotter.SetOutputAllowance(c.allowance);
      plotter.Feed(plot);
      plotter.Feed("PD0,0;PG;");  // after a stop, nothing more is read
      plotter.Finish();
      EXPECT_EQ(plotter.OutputOverLimit(), c.stops);
      // Stopped after the circle: the dot before it is drawn, the strokes after it are not,
      // and the page never ends.
      EXPECT_EQ(sink.pages.size(), c.stops ? 0u : 1u);
      EXPECT_EQ(sink.AllStrokes().size() + sink.current.strokes.size(), c.stops ? 1u : 3u);
    }
  }
}

// Plain PA, PD, PU and SP instructions are read straight from the bytes when enough of them
// follow; fed one byte at a time, everything goes through the general reader. Both must draw
// the same, forms just beside the common ones included.
TEST(PlotterTest, CommonInstructionsDrawAsTheGeneralReaderDoes) {
  const std::string_view kCases[] = {
      "IN;SP1;DT$PW.3;\r\nSP3;\r\nPA1368,401;\r\nPD;\r\nPA1368,434;\r\nPU;\r\nSP4;\r\nPA9,9;",
      "PD;PA-1234567,7654321;PA12345678,-1;PA-123456789,123456789;PA999999999,-999999999;",
      "PD;PA1234567890,5;PA1,-12345678901;PA9999999,-9999999;PA0,0;",
      "PD;PA-0,-0;PA00012,007;PA-,5;PA5,-;PA,;PA7,8",
      "SP0;PD;PA1,1;PA2,2;SP300;PA3,3;SP-1;PA4,4;SP;PA5,5;SP00002;PA6,6;SP4,5;PA7,7;",
      "PR;PD;PA10,10;PR5,5;PA20,20;PR1,1;PU;PA30,30;PD;PA31,31;",
      "SC0,100,0,100;PD;PA50,50;PA100,100;SC;PA0,0;",
      "PA1,2PD;PA3,4;PU;PA5,6,7,8;PD;PA 9,10;PA+11,12;PA1.5,2;pa3,4;PD;pu;PA6,6;PD",
      "PD;PA0,0;PA100000,0;PA-100000,5000;PA4000,-600;PA4000,600;PA8160,11380;",
      "\n\n\r\rPD;\r\r\nPA5,5;\n\nPA6,6;\r\n\r\nPU;;PD;,PA7,7;  PA8,8;\x1b.J;PA9,9;",
      "SP1;LBab\x03PA1,1;PD;PA2,2;LBc\x03PA3,3;ZZ1,2;PA4,4;",
      // Pairs the same as the one before, of up to 16 bytes and more, and pairs that begin
      // as the one before does.
      "PD;PA1,2;PA1,2;PA1,23;PA1,23;PA12,345;PA12,345;PA12,34;PA-12,34;PA12,34;PA0,0;",
      "PD;PA1234,56789;PA1234,56789;PA1234,567890;PA1234,567890;PA-123456,-12345;PA-123456,-12345;",
      // What keeps a stroke from going to the sink the direct way.
      "PD;PA1,1;RO90;PA2,2;PA3,3;RO;PA4,4;PA5,5;SC0,10,0,10;PA6,6;SC;PA7,7;",
      "PD;PA1,1;PM0;PA2,2;PA3,3;PM2;FP;PA4,4;SM*;PA5,5;SM;PA6,6;LT0;PA7,7;LT;PA8,8;",
      "PD;PA1,1;PR0.5,0.5;PA2,2;PA3,3;SP0;PA4,4;PC0,255,0,0;PA5,5;WU1;PW1;PA6,6;LA1,2;PA7,7;",
  };
  // The direct reading needs room ahead; the line ends after a case give it that room.
  const std::string room(64, '\n');
  for (const std::string_view c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c)));
    const std::string plot = std::string(c) + room;
    for (const std::optional<Rect> sheet : {std::optional<Rect>(kA4Sheet), std::optional<Rect>()}) {
      RecordingSink whole, bytewise;
      Plotter direct(whole), general(bytewise);
      direct.SetHardClip(sheet);
      general.SetHardClip(sheet);
      direct.Feed(plot);
      for (const char b : plot) general.Feed(std::string_view(&b, 1));
      direct.Finish();
      general.Finish();
      EXPECT_EQ(Describe(whole), Describe(bytewise));
      EXPECT_EQ(whole.pages.size(), bytewise.pages.size());
      EXPECT_EQ(whole.warnings, bytewise.warnings);
      EXPECT_EQ(direct.RecognisedInstructions(), general.RecognisedInstructions());
      EXPECT_EQ(direct.UnrecognisedInstructions(), general.UnrecognisedInstructions());
    }
  }
}

TEST(PlotterTest, HostileInputStaysFiniteAndBounded) {
  // Huge numbers are clamped, an unterminated label is drawn in bounded pieces.
  auto sink = Interpret(
      "PA99999999999999999999999999,-99999999999999999999;PD;PR1e5,9.9.9.9;"
      "SI99999999,99999999;CI99999999999,0;AA0,0,999999999,0.0001;");
  for (const Stroke& s : sink.current.strokes) {
    for (const double v : {s.from.x, s.from.y, s.to.x, s.to.y}) {
      ASSERT_TRUE(std::isfinite(v));
      ASSERT_LE(std::abs(v), kMaxCoordinate);
    }
  }
  // Hatching of a vast area at a fine spacing stays within a bounded number of lines.
  sink = Interpret("PW0;FT3,2;RA99999999,99999999;FT4,2,30;WG9999999,0,360,0.5;");
  const auto hatches = sink.AllStrokes();
  EXPECT_GT(hatches.size(), 1000u);
  EXPECT_LE(hatches.size(), 3u * 4096u);
  for (const Stroke& s : hatches) {
    for (const double v : {s.from.x, s.from.y, s.to.x, s.to.y}) ASSERT_TRUE(std::isfinite(v));
  }

  const std::string endless = "LB" + std::string(100000, 'x');
  sink = Interpret(endless);
  ASSERT_EQ(sink.pages.size(), 1u);
  std::size_t total = 0;
  for (const auto& label : sink.pages[0].labels) {
    EXPECT_LE(label.text.size(), 4096u);
    total += label.text.size();
  }
  EXPECT_EQ(total, 100000u);

  std::mt19937 random(7);
  std::string noise(200000, '\0');
  for (char& c : noise) c = static_cast<char>(random() % 256);
  sink = Interpret(noise);  // must simply come back
  EXPECT_LE(sink.warnings.size(), 26u * 26u);
}

}  // namespace
}  // namespace hpglview
