#include "hpglsend/plot_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hpglsend/test_support.h"

namespace hpglsend {
namespace {

std::vector<Instruction> Instructions(std::string_view stream) {
  std::vector<Instruction> all;
  InstructionSplitter splitter;
  const auto take = [&](const Instruction& in) {
    all.push_back(in);
    return true;
  };
  splitter.Feed(stream, take);
  splitter.Finish(take);
  return all;
}

TEST(PageCounterTest, APageEndsAtPgAndAtInAfterADrawing) {
  const struct {
    std::string_view stream;
    int pages;
  } kCases[] = {
      {"IN;SP1;PA0,0;PD;PA10,0;PU;IN;SP1;PA0,0;PD;PA0,10;PU;", 2},
      {"IN;SP1;IN;PA0,0;PD10,10;PU;", 1},             // nothing drawn before the second IN
      {"IN;PA5,5;LBx\x03;PG;PU10,10;PG;PG;", 2},       // an empty page is no page
      {"IN;PA5,5;PD;PU;IN;", 1},                       // the pen went down, but never moved
      {"IN;CI10;IN;PR;PD;PR5,0;IN;", 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.stream));
    PageCounter pages;
    for (const Instruction& in : Instructions(c.stream)) pages.Apply(in);
    EXPECT_EQ(pages.Page(), c.pages);
  }
}

// A plot stopped after instruction N - 1 (with the pen lifted) and resumed at N draws what
// the whole plot draws, for every N.
TEST(ResumeStateTest, AResumedPlotDrawsWhatTheWholePlotDraws) {
  const std::string_view kPlots[] = {
      // statplot's shape: initialisation, pen widths, strokes, labels, a second page.
      "IN;SP1;DT$PW.3;\r\nPA0,400;\r\nPD;\r\nPA7690,400;\r\nPU;\r\nSP2;\r\nPW.5;\r\n"
      "PA100,500;\r\nSI.25,.25;\r\nDI0,1;\r\nLBMarke 1$;\r\nPA200,600;\r\nPD;\r\nPA300,600;\r\n"
      "PU;\r\nIN;SP1;DT$PA0,0;\r\nPD;\r\nPA10,10;\r\nPU;\r\n",
      // Relative moves after a label, per-pen widths, circles, scaling switched off midway.
      "IN;SP1;PW.7,2;SP2;PA300,300;SR1,2;LBHello\x03PR;PU50,50;PD100,0,0,100;PA;PU;CI30;"
      "DT*;LBab\r\ncd*;PA500,500;PD;PR10,10;PU;"
      "IP0,0,4000,4000;SC0,100,0,100;PA50,50;PD;PA60,60;PU;SC;PA1000,1000;PD;PA1100,1000;PU;",
      // Device-control settings and a pen left down at the point of resumption.
      "\x1b.@;0:\x1b.(IN;SP3;PA10,10;PD;PA20,20;PA30,10;PA40,40;PU;SP4;PD5,5,6,6;PU;",
  };
  for (const std::string_view plot : kPlots) {
    const std::vector<Instruction> all = Instructions(plot);
    const std::vector<std::string> whole = Drawing(plot);
    ASSERT_FALSE(whole.empty());
    for (std::size_t n = 2; n <= all.size(); ++n) {
      SCOPED_TRACE("resumed at " + std::to_string(n) + ": " + all[n - 1].text);
      std::string before;
      ResumeState state;
      for (std::size_t i = 0; i + 1 < n; ++i) {
        before += all[i].text;
        state.Apply(all[i]);
      }
      std::string after = state.Preamble();
      for (std::size_t i = n - 1; i < all.size(); ++i) after += all[i].text;
      std::vector<std::string> drawn = Drawing(before + "PU;");
      const std::vector<std::string> rest = Drawing(after);
      drawn.insert(drawn.end(), rest.begin(), rest.end());
      EXPECT_EQ(drawn, whole);
    }
  }
}

TEST(ResumeStateTest, ThePreambleRepeatsNoPageAdvanceAndNoQuery) {
  ResumeState state;
  for (const Instruction& in : Instructions("IN;SP1;PA0,0;PD;PA5,5;PG;\x1b.B\x1b.@;1:OS;PU;")) {
    state.Apply(in);
  }
  EXPECT_EQ(state.Preamble(), "\x1b.@;1:IN;SP0;PA5,5;PU;PU;SP1;");
}

}  // namespace
}  // namespace hpglsend
