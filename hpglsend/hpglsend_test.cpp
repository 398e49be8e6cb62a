/*
 * Checks the command line, the opening of plot files and the sending itself within the test
 * process, with a fake serial line and a plotter model in place of a device. The fixture writes a
 * plot to a scratch file, opens it as the program would, and runs SendPlot over the line; the
 * tests then compare the exit code, the messages in err_ and the bytes that reached the model.
 * err_ lasts for one test and is not cleared between sends, so a second Send adds to the messages
 * of the first. The resume test uses a new model for each run and joins the two drawings.
 */
#include "hpglsend/hpglsend.h"

#include <gtest/gtest.h>

#include <sstream>

#include "hpglsend/model_peer.h"
#include "hpglsend/test_support.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"
#include "testing/terminal_screen.h"

namespace hpglsend {
namespace {

using platform::FlowControl;
using platform::Parity;

CommandLine Parse(const std::vector<std::string_view>& args) { return ParseCommandLine(args); }

TEST(HpglsendTest, CommandLine) {
  // Covers both ways of giving a value, --baud=19200 and --parity even. A lone "-" counts as a
  // plot file, and after "--" even a name that starts with a dash does, so -b.plt is the third
  // file.
  const CommandLine full = Parse({"--baud=19200", "--parity", "even", "--stop-bits=2",
                                  "--flow=xonxoff", "--from=12", "/dev/ttyUSB0", "a.plt", "-",
                                  "--", "-b.plt"});
  ASSERT_EQ(full.action, CommandLine::Action::kSend) << full.error;
  EXPECT_EQ(full.options.device, "/dev/ttyUSB0");
  EXPECT_EQ(full.options.plot_files, (std::vector<std::string>{"a.plt", "-", "-b.plt"}));
  EXPECT_EQ(full.options.settings.baud, 19200u);
  EXPECT_EQ(full.options.settings.parity, Parity::kEven);
  EXPECT_EQ(full.options.settings.stop_bits, 2);
  EXPECT_EQ(full.options.settings.flow, FlowControl::kXonXoff);
  EXPECT_EQ(full.options.from, 12u);
  EXPECT_EQ(FrameText(full.options.settings), "8E2");

  const CommandLine plain = Parse({"/dev/ttyS0", "p.plt"});
  EXPECT_EQ(plain.options.settings.baud, 9600u);
  EXPECT_EQ(plain.options.settings.flow, FlowControl::kQuery);
  EXPECT_EQ(FrameText(plain.options.settings), "8N1");
  EXPECT_EQ(Parse({"x", "--help"}).action, CommandLine::Action::kHelp);
  EXPECT_EQ(Parse({"--version"}).action, CommandLine::Action::kVersion);

  const struct {
    std::vector<std::string_view> args;
    std::string_view error;
  } kWrong[] = {
      {{"/dev/ttyS0"}, "a PLOTFILE is needed"},
      {{"--baud=9601", "d", "p"}, "--baud=9601: not a speed a serial line can be set to ("},
      {{"--baud=", "d", "p"}, "--baud=: not a speed"},
      {{"--parity=mark", "d", "p"}, "--parity=mark: the parity is none, even or odd"},
      {{"--stop-bits=1.5", "d", "p"}, "--stop-bits=1.5: the stop bits are 1 or 2"},
      {{"--flow=hardware", "d", "p"}, "--flow=hardware: the flow control is query, xonxoff, rtscts or none"},
      {{"--from=0", "d", "p"}, "--from=0: the instruction to start at is a number from 1 on"},
      {{"--from=-3", "d", "p"}, "--from=-3: the instruction"},
      {{"d", "p", "--baud"}, "option '--baud' needs a value"},
      {{"-x", "d", "p"}, "unknown option '-x'"},
      {{"--speed=9600", "d", "p"}, "unknown option '--speed=9600'"},
      {{"d", "-", "-"}, "standard input (-) can be sent only once"},
  };
  for (const auto& c : kWrong) {
    const CommandLine wrong = Parse(c.args);
    EXPECT_EQ(wrong.action, CommandLine::Action::kUsageError);
    // rfind with position 0 matches only at the start, so the message must begin with the expected
    // text and may go on after it, as with the list of speeds.
    EXPECT_EQ(wrong.error.rfind(c.error, 0), 0u) << wrong.error;
  }
}

// SendPlot over the fake line to the plotter model, the plot from a scratch file.
class SendPlotTest : public ::testing::Test {
 protected:
  // The device and the plot files in `options` are replaced here; the other options are sent as
  // given. Returns -1 without touching the line when the plot cannot be opened.
  int Send(const std::string& plot, Options options, platform::fake::FakeSerialLine& line) {
    dir_.Write("p.plt", plot);
    options.device = "/dev/ttyFAKE";
    options.plot_files = {dir_.File("p.plt")};
    std::vector<PlotInput> inputs;
    if (!OpenPlotInputs(options, inputs, err_)) return -1;
    const int code = SendPlot(options, inputs, line, err_, false);
    ClosePlotInputs(inputs);
    return code;
  }
  static PlotterModelOptions Plotter() {
    PlotterModelOptions options;
    options.drain_bytes_per_s = 5000;
    return options;
  }
  harness::ScratchDirectory dir_;
  std::ostringstream err_;
};

std::string LinesOfStrokes(int n) {
  std::string plot = "IN;SP1;DT$PW.3;\r\n";
  for (int i = 0; i < n; ++i) {
    plot += "PA" + std::to_string(100 + i) + ",400;\r\nPD;\r\nPA" + std::to_string(100 + i) +
            ",800;\r\nPU;\r\n";
    // After every 50th stroke comes a pen change and a label ended by '$'. IN puts the default
    // terminator back, so DT$ has to follow it, or the next label would not end at its '$' and
    // would swallow the strokes after it.
    if (i % 50 == 49) plot += "SP2;\r\nPA10,10;\r\nLBMarke$;\r\nIN;SP1;DT$";
  }
  return plot;
}

TEST_F(SendPlotTest, CtrlCLiftsThePenAfterTheInstructionAndFromGoesOn) {
  const std::string plot = LinesOfStrokes(300);
  ModelPeer peer(Plotter());
  platform::fake::FakeSerialLine line(peer);
  // The plot is 10,439 bytes long, so the stop comes near the middle, with pen changes and labels
  // on both sides.
  line.stop_after_bytes = 5000;
  EXPECT_EQ(Send(plot, {}, line), kExitInterrupted);
  const long resume_at = NumberAfter(err_.str(), "--from=");
  ASSERT_GT(resume_at, 1) << err_.str();
  const std::string first = peer.model.Data();
  ASSERT_TRUE(first.ends_with("PU;"));
  const std::string whole_instructions = first.substr(0, first.size() - 3);
  EXPECT_EQ(plot.substr(0, whole_instructions.size()), whole_instructions);
  EXPECT_NE(std::string("IP").find(plot[whole_instructions.size()]), std::string::npos);

  ModelPeer resumed_peer(Plotter());
  platform::fake::FakeSerialLine resumed_line(resumed_peer);
  Options from;
  from.from = static_cast<std::uint64_t>(resume_at);
  EXPECT_EQ(Send(plot, from, resumed_line), kExitDone) << err_.str();
  std::vector<std::string> drawn = Drawing(first);
  const std::vector<std::string> rest = Drawing(resumed_peer.model.Data());
  drawn.insert(drawn.end(), rest.begin(), rest.end());
  EXPECT_EQ(drawn, Drawing(plot));
  EXPECT_EQ(resumed_peer.model.OverflowBytes(), 0u);
}

TEST_F(SendPlotTest, FromPastTheEndOrCtrlCBeforeItSendsNothing) {
  ModelPeer peer(Plotter());
  platform::fake::FakeSerialLine line(peer);
  Options options;
  options.from = 9;
  EXPECT_EQ(Send("IN;SP1;PA0,0;", options, line), kExitUsage);
  EXPECT_EQ(err_.str(), "hpglsend: --from=9: the plot has only 3 instructions\n");
  options.from = 3;
  line.stop_requests = 1;  // Ctrl-C while the instructions before --from are read
  EXPECT_EQ(Send("IN;SP1;PA0,0;", options, line), kExitInterrupted);
  EXPECT_NE(err_.str().find("hpglsend: stopped; nothing was sent"), std::string::npos);
  // Both sends used this same model, so the empty data covers the start past the end as well as
  // the interrupted one.
  EXPECT_EQ(peer.model.Data(), "");
}

TEST_F(SendPlotTest, XonXoffRefusesFlowControlBytesInThePlot) {
  // The literal is split after \x13 because b is a hex digit and would be read as part of the
  // escape. The XOFF byte follows 3 + 4 + 6 + 3 bytes, which puts it at position 16 counted from
  // 0.
  dir_.Write("p.plt", "IN;SP1;PA0,0;LBa\x13" "b\x03;");
  Options options;
  options.plot_files = {dir_.File("p.plt")};
  std::vector<PlotInput> inputs;
  ASSERT_TRUE(OpenPlotInputs(options, inputs, err_));
  EXPECT_FALSE(CheckForFlowBytes(inputs, err_));
  ClosePlotInputs(inputs);
  EXPECT_NE(err_.str().find("the byte 0x13 (XOFF) at byte 16 would be taken for flow control"),
            std::string::npos)
      << err_.str();
  // Read as it is sent (standard input cannot be read twice): stopped before that
  // instruction, with the pen up.
  ModelPeer peer(Plotter(), true);
  platform::fake::FakeSerialLine line(peer);
  options.settings.flow = FlowControl::kXonXoff;
  EXPECT_EQ(Send("IN;SP1;PA0,0;LBa\x13" "b\x03;", options, line), kExitError);
  // The three instructions before the label arrive whole, nothing of the label does, and PU; is
  // added.
  EXPECT_EQ(peer.model.Data(), "IN;SP1;PA0,0;PU;");
}

TEST_F(SendPlotTest, APlotFileThatCannotBeOpenedIsNamed) {
  Options options;
  options.plot_files = {dir_.File("missing.plt")};
  std::vector<PlotInput> inputs;
  EXPECT_FALSE(OpenPlotInputs(options, inputs, err_));
  EXPECT_EQ(err_.str(), "hpglsend: cannot open '" + dir_.File("missing.plt") +
                            "': No such file or directory\n");
}

}  // namespace
}  // namespace hpglsend
