#include "hpglsend/instruction_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hpglsend {
namespace {

using namespace std::literals;

// The instructions of `stream`, as "NAME=text" joined by '|'; fed whole or byte by byte.
std::string Split(std::string_view stream, bool byte_by_byte) {
  InstructionSplitter splitter;
  std::string out;
  const auto take = [&](const Instruction& in) {
    if (!out.empty()) out += '|';
    out += std::string(in.name.data(), 2) + "=" + in.text;
    if (in.expects_answer) out += "(?)";
    return true;
  };
  if (byte_by_byte) {
    for (const char c : stream) splitter.Feed(std::string_view(&c, 1), take);
  } else {
    splitter.Feed(stream, take);
  }
  splitter.Finish(take);
  return out;
}

TEST(InstructionSplitterTest, CutsAtTheStartOfTheNextInstruction) {
  const struct {
    std::string_view stream;
    std::string_view split;
  } kCases[] = {
      // statplot's lines: separators and line ends stay with the instruction before them.
      {"IN;SP1;DT$PW.3;\r\nPA0,400;\r\nPD;\r\n"sv, "IN=IN;|SP=SP1;|DT=DT$|PW=PW.3;\r\n|PA=PA0,400;\r\n|PD=PD;\r\n"sv},
      {"PA10,20PD30,40PU"sv, "PA=PA10,20|PD=PD30,40|PU=PU"sv},
      {"\r\n;in;sp1;"sv, "IN=\r\n;in;|SP=sp1;"sv},
      // A label runs to the terminator DT set, whatever it holds; IN and DF put ETX back.
      {"DT$;LB a;b PA$;PU;"sv, "DT=DT$;|LB=LB a;b PA$;|PU=PU;"sv},
      {"DT$;IN;LBx$y\x03;PU"sv, "DT=DT$;|IN=IN;|LB=LBx$y\x03;|PU=PU"sv},
      {"DT$;DF;LB$\x03PU"sv, "DT=DT$;|DF=DF;|LB=LB$\x03|PU=PU"sv},
      {"DT$;DT;LB$\x03PU"sv, "DT=DT$;|DT=DT;|LB=LB$\x03|PU=PU"sv},
      {"SM*;PA1,1;SM;PU"sv, "SM=SM*;|PA=PA1,1;|SM=SM;|PU=PU"sv},
      {"PE<=abc;PU;"sv, "PE=PE<=abc;|PU=PU;"sv},
      // Device-control sequences, with and without parameters, and other escapes.
      {"\x1b.@;0:\x1b.(IN;\x1b.B\r\n"sv, ".@=\x1b.@;0:|.(=\x1b.(|IN=IN;|.B=\x1b.B\r\n(?)"sv},
      {"\x1b.I81;;17:\x1b.N;19:PU"sv, ".I=\x1b.I81;;17:|.N=\x1b.N;19:|PU=PU"sv},
      {"\x1b%-1BIN;\x1b" "EPU"sv, "\0\0=\x1b%-1B|IN=IN;|\0\0=\x1b" "E|PU=PU"sv},
      // Output instructions are answered by the plotter.
      {"OI;OS\r\nPU"sv, "OI=OI;(?)|OS=OS\r\n(?)|PU=PU"sv},
      // Bytes after the last instruction stay with it; a stream of separators is one piece.
      {"PU;\r\n\x1a"sv, "PU=PU;\r\n\x1a"sv},
      {"\r\n"sv, "\0\0=\r\n"sv},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.stream));
    const std::string expected(c.split);
    EXPECT_EQ(Split(c.stream, false), expected);
    EXPECT_EQ(Split(c.stream, true), expected);
  }
}

TEST(InstructionSplitterTest, ParametersAndStopping) {
  InstructionSplitter splitter;
  std::vector<std::string> parameters;
  const auto take = [&](const Instruction& in) {
    parameters.emplace_back(in.Parameters());
    return parameters.size() < 3;
  };
  EXPECT_FALSE(splitter.Feed("PA1,2;\r\nDT#LBa;b#;PU;SP1;", take));
  EXPECT_EQ(parameters, (std::vector<std::string>{"1,2", "#", "a;b#"}));
}

}  // namespace
}  // namespace hpglsend
