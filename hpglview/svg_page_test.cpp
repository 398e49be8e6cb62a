#include "hpglview/svg_page.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "hpglview/hpglview.h"
#include "hpglview/test_support.h"

namespace hpglview {
namespace {

ViewOptions On(Paper paper, int rotation_deg = 0) {
  ViewOptions options;
  options.paper = paper;
  options.rotation_deg = rotation_deg;
  return options;
}

// The drawing of a single page: the lines between the group's opening and closing tags.
std::string Body(std::string_view hpgl) {
  const auto plot = RenderPlot(hpgl, On(Paper::kFit));
  if (plot.pages.size() != 1) return "pages: " + std::to_string(plot.pages.size());
  const std::string& svg = plot.pages[0];
  const std::size_t start = svg.find("font-family=\"monospace\">\n");
  const std::size_t end = svg.rfind("</g>");
  if (start == std::string::npos || end == std::string::npos) return "malformed: " + svg;
  const std::size_t body = svg.find('\n', start) + 1;
  return svg.substr(body, end - body);
}

TEST(SvgPageTest, WholeNumbersAreWrittenAsTheirDecimalDigits) {
  // Every number of up to five digits of either sign, and each side of every other change in
  // the count of digits, written one after another: each is whole, and nothing written past
  // one stays.
  std::vector<std::int64_t> values;
  for (std::int64_t v = -99999; v <= 99999; ++v) values.push_back(v);
  for (std::int64_t bound = 100000; bound <= 10'000'000'000; bound *= 10) {
    for (const std::int64_t v : {bound - 1, bound, bound + 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  for (const std::int64_t v : {std::int64_t{INT32_MAX}, std::int64_t{INT32_MIN}}) values.push_back(v);
  std::string expected, text;
  OutputBlock block;
  for (const std::int64_t v : values) {
    expected += std::to_string(v) + ',';
    AppendNumber(static_cast<double>(v), text);
    text += ',';
    AppendNumber(static_cast<double>(v), block);
    block += ',';
  }
  EXPECT_EQ(text, expected);
  EXPECT_EQ(block.view(), expected);
}

TEST(SvgPageTest, StrokesBecomePathsWithPenColourAndWidth) {
  const struct {
    const char* name;
    std::string_view hpgl;
    std::string_view svg;
  } kCases[] = {
      {"our line", "IN;SP1;DT$PW.3;\r\nPA0,400;\r\nPD;\r\nPA7690,400;\r\nPU;\r\n",
       "<path stroke=\"#000000\" stroke-width=\"12\" d=\"M0 400L7690 400\"/>\n"},
      {"connected strokes share a path, a jump starts a subpath",
       "PA0,0;PD;PA10,0,10,10;PU;PA20,20;PD;PA30,30;",
       "<path stroke=\"#000000\" stroke-width=\"14\" d=\"M0 0L10 0L10 10M20 20L30 30\"/>\n"},
      {"a new width starts a new path", "PW.1;PA0,0;PD;PA1,0;PW.25;PA2,0;",
       "<path stroke=\"#000000\" stroke-width=\"4\" d=\"M0 0L1 0\"/>\n"
       "<path stroke=\"#000000\" stroke-width=\"10\" d=\"M1 0L2 0\"/>\n"},
      {"width 0 is the thinnest line, not an invisible one", "PW0;PD1,0;",
       "<path stroke=\"#000000\" stroke-width=\"1\" d=\"M0 0L1 0\"/>\n"},
      {"a fine circle is two half-turn arcs", "PA0,0;CI3000,.5;",
       "<path stroke=\"#000000\" stroke-width=\"14\" "
       "d=\"M3000 0A3000 3000 0 0 1 -3000 0A3000 3000 0 0 1 3000 0\"/>\n"},
      {"an arc continues the path, clockwise", "PA0,1000;PD;PA0,2000;AA0,0,-90,1;",
       "<path stroke=\"#000000\" stroke-width=\"14\" d=\"M0 1000L0 2000A2000 2000 0 0 0 2000 0\"/>\n"},
      {"fractions keep two decimals", "SC0,3,0,3;IP0,0,1,1;PD1,2;",
       "<path stroke=\"#000000\" stroke-width=\"14\" d=\"M0 0L0.33 0.67\"/>\n"},
      {"a line pattern is the dash array, a new pattern a new path", "LT2,1,1;PD10,0;LT;PD20,0;",
       "<path stroke=\"#000000\" stroke-width=\"14\" stroke-dasharray=\"20 20\" d=\"M0 0L10 0\"/>\n"
       "<path stroke=\"#000000\" stroke-width=\"14\" d=\"M10 0L20 0\"/>\n"},
      {"an adaptive pattern is fitted to each line", "LT-2,1,1;PD100,0,100,30;",
       "<path stroke=\"#000000\" stroke-width=\"14\" stroke-dasharray=\"16.67 16.67\" "
       "d=\"M0 0L100 0\"/>\n"
       "<path stroke=\"#000000\" stroke-width=\"14\" stroke-dasharray=\"15 15\" "
       "d=\"M100 0L100 30\"/>\n"},
      {"line ends and joins other than round", "LA1,1,2,1,3,8;PD1,0;LA1,2,2,5;PD2,0;",
       "<path stroke=\"#000000\" stroke-width=\"14\" stroke-linecap=\"butt\" "
       "stroke-linejoin=\"miter\" stroke-miterlimit=\"8\" d=\"M0 0L1 0\"/>\n"
       "<path stroke=\"#000000\" stroke-width=\"14\" stroke-linecap=\"square\" "
       "stroke-linejoin=\"bevel\" d=\"M1 0L2 0\"/>\n"},
      {"colours come from the palette", "PC1,255,128,0;PD1,0;",
       "<path stroke=\"#ff8000\" stroke-width=\"14\" d=\"M0 0L1 0\"/>\n"},
      {"fills are filled paths by their rule, shading lets the paper through",
       "PA0,0;PM0;PD10,0,10,10;PM2;FP1;PU0,0;FT10,50;RA5,5;",
       "<path fill=\"#000000\" d=\"M0 0l10 0 0 10Z\"/>\n"
       "<path fill=\"#000000\" fill-opacity=\"0.5\" fill-rule=\"evenodd\" d=\"M0 0l0 5 5 0 0-5-5 0Z\"/>\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Body(c.hpgl), c.svg);
  }
}

// The numbers given to `attribute` in the text, in order.
std::vector<double> AttributeValues(const std::string& text, const std::string& attribute) {
  std::vector<double> values;
  const std::string key = " " + attribute + "=\"";
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    values.push_back(std::stod(text.substr(at + key.size())));
  }
  return values;
}

TEST(SvgPageTest, AFixedPatternRunsOnThroughChordsDrawnByReference) {
  // 36 chords of 2 r sin 5 degrees each: where each circle leaves the pattern of 40 units
  // (dash 20, gap 20) is where the next one, which goes on from its end, takes it up.
  const double perimeter = 36 * 2 * 3000 * std::sin(5 * std::numbers::pi / 180);
  std::string plot = "LT2,1,1;PA0,0;";
  for (int i = 0; i < 12; ++i) plot += "CI3000,10;";
  // An arc of the same shape after a move starts the pattern afresh, and the line that goes
  // on from its end goes on with the pattern.
  plot += "PU0,3000;PD;AA0,0,360,10;PD0,6000;";
  const std::string body = Body(plot);
  // The first circle is written out, in the pattern, as a line of steps.
  EXPECT_NE(body.find("stroke-dasharray=\"20 20\" d=\"M3000 0l-45.58 520.94-135.34 505.12"), std::string::npos)
      << body;
  EXPECT_EQ(AttributeValues(body, "stroke-dasharray").back(), 20) << body;
  const std::vector<double> offsets = AttributeValues(body, "stroke-dashoffset");
  ASSERT_EQ(offsets.size(), 12u) << body;  // circles 2 to 12 and the line after the arc
  for (std::size_t k = 1; k <= 11; ++k) {
    EXPECT_NEAR(offsets[k - 1] * 3000, std::fmod(static_cast<double>(k) * perimeter, 40), 1e-5) << k;
  }
  EXPECT_NEAR(offsets[11], std::fmod(perimeter, 40), 1e-6);
  EXPECT_NE(body.find("rotate(90)\"/>"), std::string::npos) << body;
  EXPECT_NE(body.find("d=\"M0 3000L0 6000\""), std::string::npos) << body;
}

TEST(SvgPageTest, EachPenHasItsOwnColour) {
  const std::string_view kColours[] = {"#000000", "#ff0000", "#008000", "#0000ff", "#ff00ff",
                                       "#00ffff", "#e0a000", "#808080", "#000000"};
  for (int pen = 1; pen <= 9; ++pen) {
    SCOPED_TRACE(pen);
    const std::string body = Body("SP" + std::to_string(pen) + ";PD1,1;");
    EXPECT_NE(body.find(std::string("stroke=\"") + std::string(kColours[pen - 1]) + "\""),
              std::string::npos)
        << body;
  }
}

// Text of capital height h has font size h / 0.7 and is stretched along its baseline so
// that each character takes the plotter's cell of 1.5 character widths.
TEST(SvgPageTest, LabelsBecomeTextWithSizeDirectionAndCp437Characters) {
  const struct {
    const char* name;
    std::string_view hpgl;
    std::string_view svg;
  } kCases[] = {
      {"our unit label", "IN;SP1;DT$PA350,150;\r\nSI.2.2;\r\nDI0,1;\r\nLBC$;\r\n",
       "<g transform=\"rotate(90) scale(1.75 -1)\" font-size=\"114.29\" fill=\"#000000\">\n"
       "<text x=\"85.71\" y=\"350\">C</text>\n</g>\n"},
      {"a leading blank is kept", "DT$SP2;PA1750,50;SI.2.2;DI0,1;LB 0$;",
       "<g transform=\"rotate(90) scale(1.75 -1)\" font-size=\"114.29\" fill=\"#ff0000\">\n"
       "<text x=\"28.57\" y=\"1750\" textLength=\"137.14\"> 0</text>\n</g>\n"},
      {"umlauts of code page 437 and XML specials", "DT$SI.1,.1;LBK\x81hl \x84\x94 <&>$",
       "<g transform=\"scale(1.75 -1)\" font-size=\"57.14\" fill=\"#000000\">\n"
       "<text x=\"0\" y=\"0\" textLength=\"377.14\">K\xc3\xbchl \xc3\xa4\xc3\xb6 "
       "&lt;&amp;&gt;</text>\n</g>\n"},
      {"a UTF-8 label is read as UTF-8, its length counted in characters",
       "DT$SI.1,.1;LBT [\xc2\xb0\x43]$",
       "<g transform=\"scale(1.75 -1)\" font-size=\"57.14\" fill=\"#000000\">\n"
       "<text x=\"0\" y=\"0\" textLength=\"205.71\">T [\xc2\xb0\x43]</text>\n</g>\n"},
      {"direction as a vector", "SI.1,.1;DI-1,-1;LBx\x03",
       "<g transform=\"rotate(-135) scale(1.75 -1)\" font-size=\"57.14\" fill=\"#000000\">\n"
       "<text x=\"0\" y=\"0\">x</text>\n</g>\n"},
      {"a label ends the open path, runs alike share a group", "PD1,0;LBx\rab\x03PD2,0;",
       "<path stroke=\"#000000\" stroke-width=\"14\" d=\"M0 0L1 0\"/>\n"
       "<g transform=\"scale(1.2153 -1)\" font-size=\"154.29\" fill=\"#000000\">\n"
       "<text x=\"0.82\" y=\"0\">x</text>\n"
       "<text x=\"0.82\" y=\"0\" textLength=\"185.14\">ab</text>\n</g>\n"
       "<path stroke=\"#000000\" stroke-width=\"14\" d=\"M226 0L2 0\"/>\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Body(c.hpgl), c.svg);
  }
}

// The origins of the label runs of a page, each taken from its text element's place through
// the turn and stretch of its group.
std::vector<Point> RunOrigins(const std::string& svg) {
  std::vector<Point> origins;
  xmlDoc* document = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "page.svg", nullptr,
                                   XML_PARSE_NONET);
  const auto attribute = [](const xmlNode* node, const char* name) {
    xmlChar* raw = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string value = raw != nullptr ? reinterpret_cast<const char*>(raw) : "";
    xmlFree(raw);
    return value;
  };
  const std::function<void(const xmlNode*, double, double)> walk = [&](const xmlNode* node, double turn_deg,
                                                                      double stretch) {
    for (; node != nullptr; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      const std::string_view name = reinterpret_cast<const char*>(node->name);
      if (name == "text") {
        const double x = std::stod(attribute(node, "x")) * stretch;
        const double y = -std::stod(attribute(node, "y"));
        const double a = turn_deg * std::numbers::pi / 180;
        origins.push_back({x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a)});
      } else if (name == "g" && !attribute(node, "font-size").empty()) {
        const std::string transform = attribute(node, "transform");
        double turn = 0, scale = 1;
        if (transform.starts_with("rotate(")) turn = std::stod(transform.substr(7));
        scale = std::stod(transform.substr(transform.find("scale(") + 6));
        walk(node->children, turn, scale);
      } else {
        walk(node->children, turn_deg, stretch);
      }
    }
  };
  if (document != nullptr) walk(xmlDocGetRootElement(document), 0, 1);
  xmlFreeDoc(document);
  return origins;
}

TEST(SvgPageTest, EachLabelRunStandsWhereThePlotterPutIt) {
  const std::string hpgl =
      "SP1;PA350,150;SI.2,.2;DI0,1;LBC\x03PA1234.5,-678;DI3,-2;LBab\rcd\x03SI.3,.1;DI-1,-1;"
      "LBxyz\x03SI100,1;PA5000,7000;DI1,0;LBW\x03SI.1,.1;PA-3000,4000;LBp\bq\x03";
  const auto plot = RenderPlot(hpgl, On(Paper::kFit));
  ASSERT_EQ(plot.pages.size(), 1u);
  const auto origins = RunOrigins(plot.pages[0]);
  std::vector<Point> expected;
  for (const auto& page : testing::Interpret(hpgl, kPlotterReach).pages) {
    for (const auto& label : page.labels) expected.push_back(label.run.origin);
  }
  ASSERT_EQ(origins.size(), expected.size());
  ASSERT_GE(origins.size(), 7u);
  for (std::size_t i = 0; i < origins.size(); ++i) {
    EXPECT_NEAR(origins[i].x, expected[i].x, 0.02) << "run " << i;
    EXPECT_NEAR(origins[i].y, expected[i].y, 0.02) << "run " << i;
  }
}

TEST(SvgPageTest, TheCanvasIsTheSheetOrTheDrawingAtTrueSizeTurnedAsAsked) {
  // The frame of our pages with the widest pen: 6 units of half width, 40 units of margin
  // when fitted. The A4 sheet has the plotter's origin 240 units in and 500 units up.
  const struct {
    ViewOptions options;
    std::string_view svg_start, group;
  } kCases[] = {
      {On(Paper::kFit),
       "width=\"200.38mm\" height=\"273.95mm\" viewBox=\"-46 -10912 8015 10958\"", "scale(1 -1)"},
      {On(Paper::kA4), "width=\"210mm\" height=\"297mm\" viewBox=\"-240 -11380 8400 11880\"", "scale(1 -1)"},
      {On(Paper::kA3), "width=\"297mm\" height=\"420mm\"", "scale(1 -1)"},
      {On(Paper::kLetter), "width=\"215.9mm\" height=\"279.4mm\"", "scale(1 -1)"},
      // Turned clockwise: up becomes right, so time runs from left to right.
      {On(Paper::kA4, 90), "width=\"297mm\" height=\"210mm\" viewBox=\"0 0 11880 8400\"",
       "matrix(0 1 1 0 500 240)"},
      {On(Paper::kA4, 180), "width=\"210mm\" height=\"297mm\" viewBox=\"0 0 8400 11880\"",
       "matrix(-1 0 0 1 8160 500)"},
      {On(Paper::kA4, 270), "width=\"297mm\" height=\"210mm\" viewBox=\"0 0 11880 8400\"",
       "matrix(0 -1 -1 0 11380 8160)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.svg_start));
    const auto plot =
        RenderPlot("IN;SP1;DT$PW.3;\r\nPU;\r\nPA0,0;\r\nEA7923,10866;\r\n", c.options);
    ASSERT_EQ(plot.pages.size(), 1u);
    const std::string& svg = plot.pages[0];
    EXPECT_NE(svg.find(c.svg_start), std::string::npos) << svg;
    EXPECT_NE(svg.find("<g transform=\"" + std::string(c.group) + "\""), std::string::npos);
    EXPECT_NE(svg.find("1 plotter unit = 0.025 mm"), std::string::npos);
    EXPECT_EQ(svg.find("xlink"), std::string::npos) << "a page without references declares none";
    EXPECT_EQ(svg.substr(svg.size() - 12), "</g>\n</svg>\n");
  }
}

TEST(SvgPageTest, LabelsTooSmallToShowAreLeftOutAndExtremeOnesStayFinite) {
  const struct {
    std::string_view hpgl;
    std::string_view text;  // expected in the page, or empty for no text element
  } kCases[] = {
      {"IN;IP0,0,10000,0.000000000001;SR100,0.000000000001;SP1;PA100,100;LBA\x03", ""},
      {"SI1000000000,0.0000001;LBA\x03", ""},
      {"SI100000,1;LBA\x03", "scale(175000 -1)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hpgl);
    const auto plot = RenderPlot(c.hpgl, On(Paper::kFit));
    ASSERT_EQ(plot.pages.size(), 1u);
    const std::string& svg = plot.pages[0];
    if (c.text.empty()) {
      EXPECT_EQ(svg.find("<text"), std::string::npos) << svg;
    } else {
      EXPECT_NE(svg.find(c.text), std::string::npos) << svg;
    }
  }
}

TEST(SvgPageTest, AFittedPageEndsWhereAPlotterStopsReaching) {
  // 1.6 m each way: a circle of 25 km lies beyond it; one within it is one arc.
  EXPECT_TRUE(RenderPlot("PA0,0;CI999999999,.5;", On(Paper::kFit)).pages.empty());
  EXPECT_NE(Body("PA0,0;CI60000,.5;").find("d=\"M60000 0A60000 60000 0 0 1 -60000 0A"), std::string::npos);
}

// The most a plot may write: 30 bytes for each byte read, and 1,000 for each page's header.
std::size_t MostBytesFor(const std::string& plot, std::size_t pages) { return 30 * plot.size() + 1000 * pages; }

// Each case's plot (`name`, `plot`), on A4 and on paper fitted to it, is one page within the
// bar on what it may write.
template <typename Cases>
void ExpectOnePageWithinItsBar(const Cases& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Paper paper : {Paper::kA4, Paper::kFit}) {
      const auto plot = RenderPlot(c.plot, On(paper));
      ASSERT_EQ(plot.pages.size(), 1u);
      EXPECT_LE(plot.pages[0].size(), MostBytesFor(c.plot, 1)) << "paper " << static_cast<int>(paper);
    }
  }
}

// An instruction repeated `times` after a start, as a plot.
std::string Repeated(std::string_view start, const std::function<std::string(int)>& instruction,
                     int times) {
  std::string plot(start);
  for (int i = 0; i < times; ++i) plot += instruction(i);
  return plot;
}

TEST(SvgPageTest, ManyCirclesArcsAndLabelsWriteAFewTensOfBytesForEachByteRead) {
  // Inputs that multiply output: instructions that draw up to 72 visible chords each, and
  // label runs of one character. Their pages hold no more than 30 bytes for each byte of
  // the plot (plus the header).
  const auto fixed = [](const std::string& text) { return [text](int) { return text; }; };
  const struct {
    const char* name;
    std::string plot;
  } kCases[] = {
      {"circles cut by the paper's edge", Repeated("SP1;PA4000,5000;", fixed("CI5000;"), 2000)},
      {"circles on the paper", Repeated("SP1;PA3960,5500;", fixed("CI4200;"), 2000)},
      {"every radius another",
       Repeated("SP1;PA4000,5000;", [](int i) { return "CI" + std::to_string(4200 + i) + ";"; }, 2000)},
      {"every chord angle another",
       Repeated("SP1;PA4000,5000;",
                [](int i) { return "CI4000," + std::to_string(1.6 + i * 0.01) + ";"; }, 2000)},
      {"scaled arcs, sweeps of every size",
       Repeated("SP1;SC0,1,0,1;IP0,0,1,1;PA0,5000;PD;",
                [](int i) { return "AA0,0," + std::to_string(100 + i % 260) + ";"; }, 2000)},
      {"arcs of sweeps a tenth of a degree apart, each of chords of its own",
       Repeated("SP1;PA4000,5000;PD;", [](int i) { return "AA0,0," + std::to_string(1 + i / 10) + "." + std::to_string(i % 10) + ";"; }, 2000)},
      {"octagons", Repeated("SP1;PA4000,5000;", fixed("CI3000,45;"), 2000)},
      {"circles in a fixed pattern", Repeated("SP1;PA4000,5000;LT2;", fixed("CI5000;"), 2000)},
      {"every chord angle another, in a fixed pattern",
       Repeated("SP1;PA4000,5000;LT2;",
                [](int i) { return "CI4000," + std::to_string(1.6 + i * 0.01) + ";"; }, 2000)},
      {"every radius another, in an adaptive pattern",
       Repeated("SP1;PA4000,5000;LT-2;", [](int i) { return "CI" + std::to_string(1000 + i) + ";"; }, 2000)},
      {"a label of overstruck characters", Repeated("SP1;PA100,100;LB", fixed("a\b"), 2000) + "\x03"},
      {"a symbol at every point", Repeated("SP1;SM*;PA100,100;PR", fixed("1,1,"), 2000) + "1,1;"},
  };
  ExpectOnePageWithinItsBar(kCases);
}

TEST(SvgPageTest, FillsWedgesAndPolygonsWriteAFewTensOfBytesForEachByteRead) {
  // Filled and edged shapes of many chords each, polygons of many circles, and FP and EP
  // repeated on a large polygon: each draws its whole buffer again.
  const auto fixed = [](const std::string& text) { return [text](int) { return text; }; };
  // An odd count: by the even-odd rule two of them alike cancel, so the last one fills.
  const std::string circles = Repeated("SP1;PA4000,5000;PM0;", fixed("CI3000;"), 1999) + "PM2;";
  const struct {
    const char* name;
    std::string plot;
  } kCases[] = {
      {"circles in polygon mode", circles + "FP;EP;"},
      {"circles of visible chords in polygon mode, by both rules",
       Repeated("SP1;PA4000,5000;PM0;", fixed("CI5000;"), 1999) + "PM2;FP;FP1;EP;"},
      {"circles of every radius in polygon mode",
       Repeated("SP1;PA4000,5000;PM0;", [](int i) { return "CI" + std::to_string(1000 + i) + ";"; }, 2000) +
           "PM2;FP;EP;"},
      {"FP repeated on them", Repeated(circles, fixed("FP;"), 1000)},
      {"EP repeated on them", Repeated(circles, fixed("EP;"), 1000)},
      {"dashed EP repeated on circles that each go on with the pattern from the one before",
       circles + "LT2;" + Repeated("", fixed("EP;"), 1000)},
      {"dashed EP repeated on circles that each begin the pattern afresh",
       Repeated("SP1;PA4000,5000;PM0;", [](int i) { return "CI" + std::to_string(1000 + 10 * i) + ";"; }, 200) +
           "PM2;LT2;" + Repeated("", fixed("EP;"), 1000)},
      {"FP and EP repeated on one small circle", Repeated("SP1;PA4000,5000;PM0;CI3000;PM2;", fixed("FP;EP;"), 2000)},
      {"full wedges of visible chords", Repeated("SP1;PA4000,5000;", fixed("WG5000,0,360;"), 2000)},
      {"full wedges edged", Repeated("SP1;PA4000,5000;", fixed("EW5000,0,360;"), 2000)},
      {"wedges of every start and sweep",
       Repeated("SP1;PA4000,5000;",
                [](int i) { return "WG3000," + std::to_string(i % 360) + "," + std::to_string(1 + i * 7 % 359) + ";"; },
                2000)},
      {"wedges of every start and sweep edged",
       Repeated("SP1;PA4000,5000;",
                [](int i) { return "EW3000," + std::to_string(i % 360) + "," + std::to_string(1 + i * 7 % 359) + ";"; },
                2000)},
      {"small hatched rectangles", Repeated("SP1;PA4000,5000;FT3,15;", fixed("RR100,100;"), 2000)},
      {"one hatched page filled again and again", Repeated("SP1;PA0,0;FT3,15;RA7000,10000;", fixed("FP;"), 2000)},
      {"one hatched rectangle again and again", Repeated("SP1;PA0,0;FT3,15;", fixed("RA7000,10000;"), 2000)},
      {"hatched rectangles moved about",
       Repeated("SP1;FT3,15;", [](int i) { return "PA" + std::to_string(i % 50) + ",0;RA7000,10000;"; }, 2000)},
      {"cross-hatched polygons of every angle",
       Repeated("SP1;PM0;PD0,0,9000,0,0,11000;PM2;",
                [](int i) { return "FT4,100," + std::to_string(i) + ";FP;"; }, 2000)},
  };
  ExpectOnePageWithinItsBar(kCases);
}

TEST(SvgPageTest, HatchingIsItsAreaFilledWithAPatternOfItsLines) {
  // The lines lie on the multiples of the step across from the plotter's origin: the tile,
  // a step square with its line across the middle, lies half a step off them.
  const struct {
    const char* name;
    std::string_view hpgl;
    std::string_view svg;
  } kCases[] = {
      {"at 0 degrees", "SP1;PA0,0;FT3,100;RA1000,500;",
       "<defs><pattern id=\"h1\" patternUnits=\"userSpaceOnUse\" width=\"100\" height=\"100\" "
       "patternTransform=\"translate(0 -50)\"><path d=\"M0 50H100\" stroke=\"#000000\" stroke-width=\"14\"/>"
       "</pattern></defs>\n"
       "<path fill=\"url(#h1)\" fill-rule=\"evenodd\" d=\"M0 0l0 500 1000 0 0-500-1000 0Z\"/>\n"},
      {"crossed at 45 degrees", "SP1;PA0,0;FT4,100,45;RA1000,500;",
       "<defs><pattern id=\"h1\" patternUnits=\"userSpaceOnUse\" width=\"100\" height=\"100\" "
       "patternTransform=\"translate(0 -70.71) rotate(45)\"><path d=\"M0 50H100M50 0V100\" stroke=\"#000000\" "
       "stroke-width=\"14\"/></pattern></defs>\n"
       "<path fill=\"url(#h1)\" fill-rule=\"evenodd\" d=\"M0 0l0 500 1000 0 0-500-1000 0Z\"/>\n"},
      {"at 90 degrees, by the polygon's rule", "SP3;PW1;FT21,2;PM0;PD540,0,0,100;PM2;FP1;",
       "<defs><pattern id=\"h1\" patternUnits=\"userSpaceOnUse\" width=\"54\" height=\"54\" "
       "patternTransform=\"translate(27 0) rotate(90)\"><path d=\"M0 27H54\" stroke=\"#008000\" stroke-width=\"40\"/>"
       "</pattern></defs>\n"
       "<path fill=\"url(#h1)\" d=\"M0 0l540 0-540 100Z\"/>\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Body(c.hpgl), c.svg);
  }

  // One pattern per page for each pen, however many fills use it.
  const auto moved = [](int i) { return "PA" + std::to_string(i * 10) + ",0;RA" + std::to_string(i * 10 + 500) + ",500;"; };
  const std::string page = Repeated("SP1;", moved, 100) + Repeated("SP2;", moved, 100);
  const auto pages = RenderPlot(Repeated("FT3,100;", [&](int) { return page + "PG;"; }, 2)).pages;
  ASSERT_EQ(pages.size(), 2u);
  const auto count = [](const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  for (const std::string& svg : pages) {
    EXPECT_EQ(count(svg, "<pattern "), 2u);
    EXPECT_EQ(count(svg, "fill=\"url(#h1)\""), 100u);
    EXPECT_EQ(count(svg, "fill=\"url(#h2)\""), 100u);
  }

  // In a line pattern the lines stay strokes, dashed.
  const std::string dashed = Body("SP1;PA0,0;LT2;FT3,100;RA1000,500;");
  EXPECT_EQ(dashed.find("<pattern"), std::string::npos) << dashed;
  EXPECT_NE(dashed.find("stroke-dasharray"), std::string::npos) << dashed;
}

// A random plot of the instructions that draw (solid lines, no fills): lines, circles, arcs,
// rectangles, labels with their line controls, symbols, scaling, sizes, pens and pages.
std::string RandomPlot(std::mt19937& random) {
  const auto number = [&](int low, int high) {
    return std::to_string(low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1)));
  };
  const auto decimal = [&](int low, int high) { return number(low, high) + "." + number(0, 9); };
  const auto pairs = [&] {
    std::string list;
    const int count = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) list += (i > 0 ? "," : "") + number(-12000, 12000) + "," + number(-12000, 12000);
    return list;
  };
  const auto chord = [&] { return random() % 2 == 0 ? std::string() : "," + decimal(0, 90); };
  std::string plot;
  const int instructions = 50 + static_cast<int>(random() % 400);
  for (int i = 0; i < instructions; ++i) {
    switch (random() % 16) {
      case 0: plot += "PA" + pairs() + ";"; break;
      case 1: plot += "PR" + pairs() + ";"; break;
      case 2: plot += "PD" + (random() % 2 == 0 ? pairs() : "") + ";"; break;
      case 3: plot += "PU;"; break;
      case 4: plot += "CI" + number(-20000, 20000) + chord() + ";"; break;
      case 5: plot += "AA" + number(-9000, 9000) + "," + number(-9000, 9000) + "," + decimal(-360, 360) + chord() + ";"; break;
      case 6: plot += "AR" + number(-9000, 9000) + "," + number(-9000, 9000) + "," + decimal(-360, 360) + chord() + ";"; break;
      case 7: plot += (random() % 2 == 0 ? "EA" : "ER") + number(-9000, 9000) + "," + number(-9000, 9000) + ";"; break;
      case 8: {
        plot += "LB";
        const int length = static_cast<int>(random() % 40);
        for (int c = 0; c < length; ++c) {
          const char* controls = "\r\n\b";
          plot += random() % 3 == 0 ? controls[random() % 3] : static_cast<char>('!' + random() % 90);
        }
        plot += "\x03";
        break;
      }
      case 9: plot += random() % 2 == 0 ? "SM*;" : "SM;"; break;
      case 10: plot += "SC" + number(-100, 0) + "," + number(1, 100) + "," + number(-100, 0) + "," + number(1, 100) + ";"; break;
      case 11: plot += "SC;"; break;
      case 12: plot += "SI" + decimal(0, 3) + "," + decimal(0, 3) + ";DI" + number(-5, 5) + "," + number(-5, 5) + ";"; break;
      case 13: plot += "SP" + number(0, 8) + ";"; break;
      case 14: plot += "PW" + decimal(0, 2) + ";"; break;
      default: plot += random() % 8 == 0 ? "PG;" : "PA" + number(0, 8000) + "," + number(0, 10000) + ";"; break;
    }
  }
  return plot;
}

TEST(SvgPageTest, RandomPlotsWriteAtMostThirtyBytesForEachByteReadAndAPageHeader) {
  std::mt19937 random(8);
  for (int run = 0; run < 300; ++run) {
    const std::string plot = RandomPlot(random);
    for (const Paper paper : {Paper::kA4, Paper::kFit}) {
      const auto pages = RenderPlot(plot, On(paper)).pages;
      std::size_t written = 0;
      for (const std::string& page : pages) written += page.size();
      ASSERT_LE(written, MostBytesFor(plot, pages.size()))
          << "paper " << static_cast<int>(paper) << ", plot:\n" << plot;
    }
  }
}

// A random plot of fills: rectangles, wedges, polygons with circles and arcs in them, filled
// and edged, again and again, solid, shaded and hatched, in pens, widths and rotations.
std::string RandomFillPlot(std::mt19937& random) {
  const auto number = [&](int low, int high) {
    return std::to_string(low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1)));
  };
  const auto chord = [&] { return random() % 2 == 0 ? std::string() : "," + number(1, 90); };
  std::string plot;
  const int instructions = 20 + static_cast<int>(random() % 200);
  for (int i = 0; i < instructions; ++i) {
    switch (random() % 14) {
      case 0: plot += "PA" + number(-2000, 10000) + "," + number(-2000, 12000) + ";"; break;
      case 1: plot += (random() % 2 == 0 ? "RA" : "EA") + number(-2000, 10000) + "," + number(-2000, 12000) + ";"; break;
      case 2: plot += (random() % 2 == 0 ? "RR" : "ER") + number(-3000, 3000) + "," + number(-3000, 3000) + ";"; break;
      case 3:
        plot += (random() % 2 == 0 ? "WG" : "EW") + number(-9000, 9000) + "," + number(-360, 360) + "," +
                number(-400, 400) + chord() + ";";
        break;
      case 4: {
        plot += "PM0;";
        const int parts = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < parts; ++k) {
          switch (random() % 4) {
            // Circles of chords too fine to see: a polygon of many visible chords holds
            // all their points.
            case 0: plot += "CI" + number(-4000, 4000) + ";"; break;
            case 1: plot += "PD" + number(-2000, 10000) + "," + number(-2000, 12000) + ";PU;"; break;
            case 2: plot += "AA" + number(0, 8000) + "," + number(0, 10000) + "," + number(-360, 360) + ";"; break;
            default: plot += "PM1;PA" + number(0, 8000) + "," + number(0, 10000) + ";"; break;
          }
        }
        plot += "PM2;";
        break;
      }
      case 5: plot += random() % 2 == 0 ? "FP;" : "FP1;"; break;
      case 6: plot += "EP;"; break;
      case 7: {
        const std::string again = random() % 2 == 0 ? "FP;" : "EP;";
        const int times = 1 + static_cast<int>(random() % 20);
        for (int k = 0; k < times; ++k) plot += again;
        break;
      }
      case 8:
        switch (random() % 4) {
          case 0: plot += "FT1;"; break;
          case 1: plot += "FT10," + number(0, 100) + ";"; break;
          case 2: plot += "FT" + number(3, 4) + "," + number(0, 300) + "," + number(-360, 360) + ";"; break;
          default: plot += "FT21," + number(1, 6) + ";"; break;
        }
        break;
      case 9: plot += "TR" + number(0, 1) + ";"; break;
      case 10: plot += "SP" + number(0, 8) + ";"; break;
      case 11: plot += "PA" + number(0, 8000) + "," + number(0, 10000) + ";"; break;
      case 12: plot += "RO" + std::to_string(90 * (random() % 4)) + ";"; break;
      default: plot += random() % 8 == 0 ? "PG;" : "PW" + number(0, 2) + ";"; break;
    }
  }
  return plot;
}

// Walks the document in order: every reference must name an id given before it, and no
// id may be given twice. Gives the ids.
void CheckReferences(const xmlNode* node, std::set<std::string>& ids) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
      xmlChar* raw = xmlNodeListGetString(node->doc, a->children, 1);
      const std::string value = reinterpret_cast<const char*>(raw);
      xmlFree(raw);
      const std::string_view name = reinterpret_cast<const char*>(a->name);
      if (value.starts_with("url(#")) {
        ASSERT_EQ(ids.count(value.substr(5, value.size() - 6)), 1u) << value << " before its definition";
      }
      if (name.ends_with("href")) {
        ASSERT_TRUE(a->ns != nullptr &&
                    std::string_view(reinterpret_cast<const char*>(a->ns->href)) == "http://www.w3.org/1999/xlink")
            << "a reference outside the namespace that declares it";
        ASSERT_EQ(value[0], '#');
        ASSERT_EQ(ids.count(value.substr(1)), 1u) << value << " before its definition";
      }
      if (name == "id") {
        ASSERT_TRUE(ids.insert(value).second) << "id " << value << " given twice";
      }
    }
    CheckReferences(node->children, ids);
  }
}

TEST(SvgPageTest, ShapesOfChordsAreDefinedBeforeTheyAreUsedUnderIdsOfTheirOwn) {
  // 6,000 sizes of one shape, each drawn twice in a row (the second drawing defines the
  // size), and all of them twice: more than a page keeps track of, so the ones it forgot are
  // defined again under new ids.
  const std::string plot = Repeated(
      "SP1;PA4000,5000;",
      [](int i) { return "CI" + std::to_string(4200 + (i / 2 % 6000) * 0.5) + ";"; }, 24000);
  const auto pages = RenderPlot(plot).pages;
  ASSERT_EQ(pages.size(), 1u);
  xmlDoc* document = xmlReadMemory(pages[0].data(), static_cast<int>(pages[0].size()), "page.svg",
                                   nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
  ASSERT_NE(document, nullptr);
  std::set<std::string> ids;
  CheckReferences(xmlDocGetRootElement(document), ids);
  xmlFreeDoc(document);
  EXPECT_GT(ids.size(), 6000u);
  EXPECT_GE(std::count_if(ids.begin(), ids.end(), [](const std::string& id) { return id[0] == 'p'; }), 2)
      << "the shape's path defined again";
}

TEST(SvgPageTest, RandomFillsWriteAtMostThirtyBytesForEachByteReadAndReferToWhatIsDefined) {
  std::mt19937 random(12);
  for (int run = 0; run < 200; ++run) {
    const std::string plot = RandomFillPlot(random);
    for (const Paper paper : {Paper::kA4, Paper::kFit}) {
      const auto pages = RenderPlot(plot, On(paper)).pages;
      std::size_t written = 0;
      for (const std::string& page : pages) {
        written += page.size();
        xmlDoc* document = xmlReadMemory(page.data(), static_cast<int>(page.size()), "page.svg", nullptr,
                                         XML_PARSE_NONET | XML_PARSE_HUGE);
        ASSERT_NE(document, nullptr) << plot;
        std::set<std::string> ids;
        CheckReferences(xmlDocGetRootElement(document), ids);
        xmlFreeDoc(document);
        ASSERT_FALSE(HasFatalFailure()) << plot;
      }
      ASSERT_LE(written, MostBytesFor(plot, pages.size()))
          << "paper " << static_cast<int>(paper) << ", plot:\n" << plot;
    }
  }
}

// Records how a page reaches its output.
class PieceLog : public SvgPageOutput {
 public:
  void BeginPage(int page_number) override {
    pages.push_back(page_number);
    text.clear();
  }
  void Write(OutputBlock& block) override {
    largest_piece = std::max(largest_piece, block.size());
    text += block.view();
  }
  void EndPage(std::string_view header) override {
    text.replace(0, header.size(), header);
    ended = pages.size();
  }
  std::vector<int> pages;
  std::size_t ended = 0;
  std::size_t largest_piece = 0;
  std::string text;
};

TEST(SvgPageTest, AnyPageStreamsOutInBlocksWhateverItsSize) {
  // About 6 MB of SVG on one page reach the output in pieces of about 256 KiB, sheet or fit,
  // and the fitted page's header is put in place at its end.
  for (const Paper paper : {Paper::kA4, Paper::kFit}) {
    SCOPED_TRACE(static_cast<int>(paper));
    PieceLog log;
    SvgPageBuilder builder(log, {}, {SheetRect(paper), 0, Charset::kAuto});
    Plotter plotter(builder);
    plotter.Feed("IN;SP1;PA0,0;PD;");
    std::string block;
    for (int i = 0; i < 1000; ++i) block += "PA1234,5678;PA4321,8765;";
    for (int i = 0; i < 300; ++i) plotter.Feed(block);
    plotter.Finish();
    EXPECT_EQ(log.pages, std::vector<int>{1});
    EXPECT_EQ(log.ended, 1u);
    EXPECT_GT(log.text.size(), 6'000'000u);
    EXPECT_LE(log.largest_piece, 272u * 1024);
    EXPECT_EQ(log.text.substr(log.text.size() - 12), "</g>\n</svg>\n");
    if (paper == Paper::kFit) {
      EXPECT_NE(log.text.find("viewBox=\"-47 -8812 4415 8859\""), std::string::npos)
          << log.text.substr(0, 600);
    }
  }
}

// Random plots of the common instructions, with coordinates on and off the sheet, of up to
// ten digits and with leading zeros, among settings that keep strokes from the direct way for
// a while: every page is the same read either way, fed in pieces that end anywhere, and with
// its strokes drawn on a thread of their own.
TEST(SvgPageTest, DirectReadingWritesWhatTheGeneralWayWrites) {
  static constexpr struct {
    std::string_view on, off;
  } kSettings[] = {
      {"SC0,100,0,100;", "SC;"}, {"RO90;", "RO;"}, {"LT2;", "LT;"}, {"LT0;", "LT;"},
      {"LA1,2;", "LA;"}, {"PM0;", "PM2;FP;"}, {"SM*;", "SM;"}, {"PW0.5;", "PW;"},
      {"PW1,3;", "PW;"}, {"WU1;", "WU;"}, {"PC1,255,0,0;", "PC;"}, {"NP4;", "IN;"},
      {"SP0;", "SP1;"}, {"PR0.5,0.25;", "PA;"}, {"LBab\x03", ""}, {"CI300;", ""}, {"PG;", ""}};
  std::mt19937 random(5);
  const auto coordinate = [&random] {
    switch (random() % 8) {
      case 0: return -static_cast<int>(random() % 2000);
      case 1: return static_cast<int>(random() % 200000000);
      default: return static_cast<int>(random() % 11000);
    }
  };
  for (int n = 0; n < 30; ++n) {
    std::string plot = "IN;SP1;";
    std::vector<std::pair<int, std::string_view>> undo;  // what ends a setting, and when
    int x = 0, y = 0;
    for (int i = 0; i < 600; ++i) {
      for (auto it = undo.begin(); it != undo.end();) {
        if (--it->first > 0) {
          ++it;
          continue;
        }
        plot += it->second;
        it = undo.erase(it);
      }
      const auto pick = random() % 24;
      if (pick == 0) {
        const auto& setting = kSettings[random() % std::size(kSettings)];
        plot += setting.on;
        undo.emplace_back(static_cast<int>(random() % 12), setting.off);
      } else if (pick < 4) {
        plot += "SP" + std::to_string(1 + random() % 20) + ";";
      } else if (pick < 8) {
        plot += pick % 2 == 0 ? "PD;" : "PU;";
      } else {
        // Dots, and lines side by side that share their ends' x or y, as well as any.
        const auto kind = random() % 4;
        if (kind != 1) x = coordinate();
        if (kind != 2) y = coordinate();
        if (kind == 2 && random() % 2 == 0) ++y;  // the next record's height
        if (kind == 3 && random() % 2 == 0) x = y = 0;
        const auto number = [&random](int value) {
          switch (random() % 16) {
            case 0: return "00" + std::to_string(value);
            case 1: return std::to_string(value) + "00000";  // up to ten digits
            default: return std::to_string(value);
          }
        };
        plot += "PA" + number(x) + "," + number(y) + ";";
      }
      const auto line_end = random() % 4;
      if (line_end < 2) plot += "\r\n";
      if (line_end == 2) plot += "\n";
    }
    for (const Paper paper : {Paper::kA4, Paper::kFit}) {
      SCOPED_TRACE(plot);
      const auto general = RenderPlot(plot, On(paper), 0, false);
      for (const std::size_t piece : {std::size_t{0}, std::size_t{37}, std::size_t{181}}) {
        for (const bool drawing_thread : {false, true}) {
          SCOPED_TRACE(::testing::Message() << "piece " << piece << ", drawing thread " << drawing_thread);
          const auto direct = RenderPlot(plot, On(paper), piece, true, drawing_thread);
          EXPECT_EQ(direct.warnings, general.warnings);
          ASSERT_EQ(direct.pages.size(), general.pages.size());
          for (std::size_t p = 0; p < direct.pages.size(); ++p) ASSERT_EQ(direct.pages[p], general.pages[p]);
        }
      }
    }
  }
}

TEST(SvgPageTest, AWholeStrokeWritesWhatItsStrokeWrites) {
  // Pens that change before nearly every stroke, some sharing a colour and width, dots and
  // lines, ends of every count of digits of either sign, over more than a block: the text
  // drawn from whole strokes is the text drawn from the same strokes in general.
  static constexpr std::int32_t kEdges[] = {0,        9,        10,        99,        999,       1000,
                                            9999,     10000,    99999,     100000,    67108863,  67108864,
                                            99999999, 100000000, INT32_MAX, -1,        -10000,    INT32_MIN};
  static constexpr Colour kColours[] = {0x000000, 0xff0000, 0x008000, 0x0000ff};
  static constexpr double kWidths[] = {0.35, 0.3, 0, 1e9};
  std::mt19937 random(21);
  std::vector<WholeStroke> strokes;
  WholeStroke stroke;
  for (int i = 0; i < 12000; ++i) {
    const auto coordinate = [&random] {
      return random() % 8 == 0 ? kEdges[random() % std::size(kEdges)] : static_cast<std::int32_t>(random() % 12000);
    };
    stroke.pen = static_cast<int>(random() % 20);
    stroke.colour = kColours[static_cast<std::size_t>(stroke.pen) % std::size(kColours)];
    stroke.width_mm = random() % 64 == 0 ? kWidths[random() % std::size(kWidths)] : 0.35;
    if (random() % 4 != 0) {  // from where the last ended, as a plotter draws on
      stroke.from_x = stroke.to_x;
      stroke.from_y = stroke.to_y;
    } else {
      stroke.from_x = coordinate();
      stroke.from_y = random() % 2 == 0 ? stroke.to_y : coordinate();
    }
    const bool dot = random() % 2 == 0;
    stroke.to_x = dot ? stroke.from_x : coordinate();
    stroke.to_y = dot ? stroke.from_y : random() % 2 == 0 && stroke.from_y < INT32_MAX ? stroke.from_y + 1 : coordinate();
    strokes.push_back(stroke);
  }
  std::vector<std::string> pages[2];
  for (const bool whole : {false, true}) {
    SvgPageBuilder builder([&](int, std::string_view svg) { pages[whole ? 1 : 0].emplace_back(svg); }, {},
                           {SheetRect(Paper::kA4), 0, Charset::kAuto});
    for (const WholeStroke& s : strokes) {
      if (whole) {
        builder.OnWholeStroke(s);
      } else {
        builder.OnStroke(s.ToStroke());
      }
    }
    builder.OnPageEnd();
  }
  ASSERT_EQ(pages[0].size(), 1u);
  ASSERT_EQ(pages[1].size(), 1u);
  const std::string& general = pages[0][0];
  const std::string& direct = pages[1][0];
  EXPECT_GT(direct.size(), 2 * kOutputBlockBytes);
  const auto at = static_cast<std::size_t>(
      std::mismatch(direct.begin(), direct.end(), general.begin(), general.end()).first - direct.begin());
  EXPECT_TRUE(direct == general) << "from byte " << at << ":\n"
                                 << direct.substr(at > 60 ? at - 60 : 0, 120) << "\nwhere in general:\n"
                                 << general.substr(at > 60 ? at - 60 : 0, 120);
}

TEST(SvgPageTest, AnyInputGivesTextAnXmlParserAccepts) {
  // Control bytes never reach the text, and every page is one complete SVG document.
  std::mt19937 random(11);
  std::string noise(100000, '\0');
  for (char& c : noise) c = static_cast<char>(random() % 256);
  noise += "PD1,1;LB\x01\x02\x1f\x7f\xff<&\x03";
  const auto plot = RenderPlot(noise);
  ASSERT_FALSE(plot.pages.empty());
  for (const std::string& svg : plot.pages) {
    xmlDoc* document =
        xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "page.svg", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    ASSERT_NE(document, nullptr) << "not well-formed:\n" << svg.substr(0, 2000);
    const xmlNode* root = xmlDocGetRootElement(document);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "svg");
    EXPECT_EQ(root->next, nullptr);
    xmlFreeDoc(document);
  }
}

}  // namespace
}  // namespace hpglview
