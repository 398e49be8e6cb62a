// The exact bytes of every HPGL instruction sequence, and how a failed write ends the program.
#include "hpgl/hpgl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/fakes/fake_devices.h"

namespace {

// Drives the HPGL unit against a fake file system, console and clock, and compares what lands
// there with the expected bytes. The tests share the one global PlotFile: the fixture binds and
// creates it before a test and closes it afterwards. Lines wait in the file's buffer until a block
// is full or the file is closed, so results are read through PlotBytes, which closes first;
// writing again then takes another Rewrite. The failure tests remove the file, fill the disk or
// fail the close, and expect the program to end with a given code.
constexpr char kPlotName[] = "out.plt";

class HpglTest : public platform::fake::FakeDevicesTest {
 protected:
  void SetUp() override {
    hpgl::PlotFile.Assign(kPlotName);
    hpgl::PlotFile.Rewrite();
    ASSERT_EQ(hpgl::PlotFile.TakeStatus(), 0);
  }

  void TearDown() override {
    // The unit's file outlives the test; leave it closed before the fakes go.
    hpgl::PlotFile.TakeStatus();
    // Neither status is asserted here: a test that ends in an expected write failure must not fail
    // a second time during clean-up.
    hpgl::PlotFile.Close();
    hpgl::PlotFile.TakeStatus();
  }

  /// Closes the plot file and returns every byte it holds.
  std::string PlotBytes() {
    // The close writes out the last, partly filled block; without it a short plot would still be
    // in the buffer. Its status is checked because that final write can fail too.
    hpgl::PlotFile.Close();
    EXPECT_EQ(hpgl::PlotFile.TakeStatus(), 0);
    // A missing file yields a text that equals no expected plot, so it cannot pass for an empty
    // one.
    return files_.Get(kPlotName).value_or("<no file>");
  }
};

TEST_F(HpglTest, EachOperationWritesItsInstructionLines) {
  const struct {
    const char* name;
    void (*operation)();
    std::string_view bytes;
  } kCases[] = {
      {"PenWidth1", [] { hpgl::PenWidth1(); }, "PW.1;\r\n"},
      {"PenWidth2", [] { hpgl::PenWidth2(); }, "PW.2;\r\n"},
      {"PenWidth3", [] { hpgl::PenWidth3(); }, "PW.3;\r\n"},
      {"SelectPen 3", [] { hpgl::SelectPen("3"); }, "SP3;\r\n"},
      {"SelectPen empty", [] { hpgl::SelectPen(""); }, "SP;\r\n"},
      {"DrawLine", [] { hpgl::DrawLine(0, 400, 7690, 400); },
       "PA0,400;\r\nPD;\r\nPA7690,400;\r\nPU;\r\n"},
      {"DrawLine extremes", [] { hpgl::DrawLine(65535, 0, 0, 65535); },
       "PA65535,0;\r\nPD;\r\nPA0,65535;\r\nPU;\r\n"},
      {"DrawLine of every width",
       [] {
         // The coordinates cover the digit counts one to five: x has one, four and two digits, y
         // has two, three, five and four.
         hpgl::DrawLine(7, 12, 7, 123);
         hpgl::DrawLine(1234, 12, 1234, 123);  // the same y texts again
         hpgl::DrawLine(98, 10000, 98, 9999);
       },
       "PA7,12;\r\nPD;\r\nPA7,123;\r\nPU;\r\n"
       "PA1234,12;\r\nPD;\r\nPA1234,123;\r\nPU;\r\n"
       "PA98,10000;\r\nPD;\r\nPA98,9999;\r\nPU;\r\n"},
      {"Strokes of a record, the y texts shared",
       [] {
         // x 950 lies in the table of ready-made point starts (100 to 9999), while 65535 lies
         // beyond it and is put together digit by digit.
         hpgl::Strokes strokes(401, 10000);
         strokes.SelectPen('3');
         strokes.DrawLine(950);
         strokes.SelectPen('4');  // a gap: the pen alone
         strokes.SelectPen('5');
         strokes.DrawLine(65535);
         strokes.Finish();
       },
       "SP3;\r\nPA950,401;\r\nPD;\r\nPA950,10000;\r\nPU;\r\nSP4;\r\n"
       "SP5;\r\nPA65535,401;\r\nPD;\r\nPA65535,10000;\r\nPU;\r\n"},
      {"Strokes of no length, then another operation",
       [] {
         // Equal y values make both points share one text. Finish has to come before PenWidth1,
         // since the strokes' lines are not committed until then.
         hpgl::Strokes strokes(0, 0);
         strokes.SelectPen('6');
         strokes.DrawLine(7);
         strokes.Finish();
         hpgl::PenWidth1();
       },
       "SP6;\r\nPA7,0;\r\nPD;\r\nPA7,0;\r\nPU;\r\nPW.1;\r\n"},
      {"SelectPen of two characters", [] { hpgl::SelectPen("12"); }, "SP12;\r\n"},
      {"DrawFrame", [] { hpgl::DrawFrame(0, 0, 7923, 10866); },
       "PU;\r\nPA0,0;\r\nEA7923,10866;\r\n"},
      {"WriteLabel", [] { hpgl::WriteLabel("C", "0,1", 350, 150, 2); },
       "PA350,150;\r\nSI.2.2;\r\nDI0,1;\r\nLBC$;\r\n"},
      {"WriteLabel size 25", [] { hpgl::WriteLabel("Halle 3", "0,1", 7900, 400, 25); },
       "PA7900,400;\r\nSI.25.25;\r\nDI0,1;\r\nLBHalle 3$;\r\n"},
      {"WriteLabel empty texts, size 0", [] { hpgl::WriteLabel("", "", 0, 0, 0); },
       "PA0,0;\r\nSI.0.0;\r\nDI;\r\nLB$;\r\n"},
      {"InitPlotter alone", [] { hpgl::InitPlotter(); }, "IN;SP1;DT$"},
      {"InitPlotter then PenWidth3",
       [] {
         hpgl::InitPlotter();
         hpgl::PenWidth3();
       },
       "IN;SP1;DT$PW.3;\r\n"},
      {"InitPlotter then SelectPen 1",
       [] {
         hpgl::InitPlotter();
         hpgl::SelectPen("1");
       },
       "IN;SP1;DT$SP1;\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // PlotBytes closed the file in the preceding round, so each case creates it anew and starts
    // from an empty plot.
    hpgl::PlotFile.Rewrite();
    ASSERT_EQ(hpgl::PlotFile.TakeStatus(), 0);
    c.operation();
    EXPECT_EQ(PlotBytes(), c.bytes);
  }
}

// y1 runs up with x while y2 runs down from 65535, so both y texts take every value. They are
// never equal, because x = 65535 - x has no whole solution; the shared text of equal y values is
// left to the case table.
TEST_F(HpglTest, StrokesWriteEveryCoordinateInItsShortestForm) {
  // Every x and y, across many blocks, against the plain decimal form.
  std::string expected;
  // The counter is wider than a coordinate: a 16-bit one would wrap from 65535 to 0 and the loop
  // would not end.
  for (unsigned x = 0; x <= 65535; ++x) {
    const auto y2 = static_cast<Word>(65535 - x);
    hpgl::Strokes strokes(static_cast<Word>(x), y2);
    strokes.SelectPen('3');
    strokes.DrawLine(static_cast<Word>(x));
    strokes.Finish();
    const std::string start = "PA" + std::to_string(x) + ",";
    expected.append("SP3;\r\n").append(start).append(std::to_string(x)).append(";\r\nPD;\r\n");
    expected.append(start).append(std::to_string(y2)).append(";\r\nPU;\r\n");
  }
  // Megabytes: a difference is shown where it starts.
  const std::string plot = PlotBytes();
  // The offset of the first differing byte, or the length of the shorter text when one is the
  // start of the other. It is at most the size of either text, so the substr calls below stay in
  // range.
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(plot.begin(), plot.end(), expected.begin(), expected.end()).first - plot.begin());
  // Shows up to 40 bytes before the difference: at offset 100 the window covers bytes 60 to 139.
  const std::size_t from = at < 40 ? 0 : at - 40;
  EXPECT_EQ(plot.substr(from, 80), expected.substr(from, 80)) << "from byte " << from;
  EXPECT_EQ(plot.size(), expected.size());
}

TEST_F(HpglTest, LabelTextIsWrittenByteForByte) {
  // Code page 437 bytes, blanks and case stay as they are; nothing is escaped.
  const std::string text = std::string("  T\x81r \x94 ge\xE1;ffnet ") + '\x84';
  // The text contains a semicolon, which may stand as it is because a label runs to the "$".
  hpgl::WriteLabel(text, "0,1", 200, 351, 1);
  EXPECT_EQ(PlotBytes(), "PA200,351;\r\nSI.1.1;\r\nDI0,1;\r\nLB" + text + "$;\r\n");
}

// The cut drops the last 45 of 300 characters without an error. The terminator is added after the
// cut, so a shortened label is still closed.
TEST_F(HpglTest, TextsAreCutTo255Characters) {
  const std::string long_text(300, 'x');
  hpgl::WriteLabel(long_text, "0,1", 1, 2, 3);
  hpgl::SelectPen(long_text);
  EXPECT_EQ(PlotBytes(), "PA1,2;\r\nSI.3.3;\r\nDI0,1;\r\nLB" + std::string(255, 'x') + "$;\r\nSP" +
                             std::string(255, 'x') + ";\r\n");
}

TEST_F(HpglTest, WritingBeforeTheFileIsCreatedEndsWithError105AndWritesNothing) {
  const struct {
    const char* name;
    void (*operation)();
  } kCases[] = {
      {"PenWidth1", [] { hpgl::PenWidth1(); }},
      {"SelectPen", [] { hpgl::SelectPen("1"); }},
      {"DrawLine", [] { hpgl::DrawLine(1, 2, 3, 4); }},
      {"DrawFrame", [] { hpgl::DrawFrame(1, 2, 3, 4); }},
      {"WriteLabel", [] { hpgl::WriteLabel("a", "0,1", 1, 2, 3); }},
      {"InitPlotter", [] { hpgl::InitPlotter(); }},
      {"Strokes",
       [] {
         // The constructor gets a scratch run from the file that is not open and does not fail
         // yet. The line of SelectPen is the first to be written and checked, so the program ends
         // there and Finish is not reached.
         hpgl::Strokes strokes(1, 2);
         strokes.SelectPen('1');
         strokes.Finish();
       }},
  };
  // SetUp has already created the file, so it is closed and removed to get back to the state
  // before creation.
  hpgl::PlotFile.Close();
  files_.Remove(kPlotName);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    hpgl::PlotFile.TakeStatus();
    EXPECT_HALTS_WITH(c.operation(), 105);
    // No file may appear as a side effect of the failed write.
    EXPECT_TRUE(files_.Names().empty());
  }
  EXPECT_NE(console_.Screen().find("Runtime error 105 at out.plt"), std::string::npos)
      << console_.Screen();
}

TEST_F(HpglTest, AFullDiskEndsWithError101AndKeepsWhatWasWrittenOut) {
  // The buffer goes to the system in whole pieces; the piece that the disk cuts short
  // ends the program at the line that filled the buffer.
  files_.FillDiskAfter(platform::TextFile::kWriteBufferSize + 10);
  // One "PW.1;" line is 7 bytes with its line end. Rounding the quotient down and adding one gives
  // more than two buffers of text, enough to reach the second write, of which the disk takes 10
  // bytes.
  const std::size_t lines_to_fill_two_buffers = 2 * platform::TextFile::kWriteBufferSize / 7 + 1;
  try {
    for (std::size_t i = 0; i < lines_to_fill_two_buffers; ++i) hpgl::PenWidth1();
    ADD_FAILURE() << "expected the program to end with 101";
  } catch (const platform::fake::Halted& halted) {
    EXPECT_EQ(halted.exit_code, 101);
  }
  const std::string kept = files_.Get(kPlotName).value_or("");
  EXPECT_EQ(kept.size(), platform::TextFile::kWriteBufferSize + 10);
  EXPECT_EQ(kept.substr(0, 14), "PW.1;\r\nPW.1;\r\n");
  EXPECT_NE(console_.Screen().find("Runtime error 101 at out.plt (PenWidth1)."), std::string::npos)
      << console_.Screen();
}

TEST_F(HpglTest, AFullDiskStopsStrokesAtTheLineThatFilledTheBlock) {
  // Records of strokes, written in runs: the second block meets the full disk. The file keeps
  // what the disk took, and the error names the operation of the line that filled the block.
  constexpr std::size_t kBlock = platform::TextFile::kWriteBufferSize;
  files_.FillDiskAfter(kBlock + 10);
  const std::string_view kRecord[] = {"SP3;\r\n", "PA1234,401;\r\n", "PD;\r\n",
                                      "PA1234,9999;\r\n", "PU;\r\n", "SP4;\r\n"};
  // Works out beforehand which line is the first to bring the total to two blocks. A line that
  // ends exactly on the boundary counts as well, which matches the run's own check of out >= end.
  // The rest of that record is still appended, but only the first block and 10 bytes are compared.
  std::string expected;
  std::string failing_operation;
  while (failing_operation.empty()) {
    for (std::string_view line : kRecord) {
      expected += line;
      if (failing_operation.empty() && expected.size() >= 2 * kBlock) {
        failing_operation = line.starts_with("SP") ? "SelectPen" : "DrawLine";
      }
    }
  }
  try {
    // Only the halt leaves this loop; the disk limit makes it come when the second block is handed
    // over.
    for (;;) {
      hpgl::Strokes strokes(401, 9999);
      strokes.SelectPen('3');
      strokes.DrawLine(1234);
      strokes.SelectPen('4');
      strokes.Finish();
    }
  } catch (const platform::fake::Halted& halted) {
    EXPECT_EQ(halted.exit_code, 101);
  }
  EXPECT_EQ(files_.Get(kPlotName).value_or(""), expected.substr(0, kBlock + 10));
  EXPECT_NE(console_.Screen().find("Runtime error 101 at out.plt (" + failing_operation + ")."),
            std::string::npos)
      << console_.Screen();
}

TEST_F(HpglTest, FailuresOfTheLastBufferShowWhenTheFileIsClosed) {
  // Nothing reached the system before the close: its write or its close fails there.
  const struct {
    const char* name;
    bool disk_full;
    int close_error;
    int code;
  } kCases[] = {{"disk full", true, 0, 101}, {"close fails", false, EIO, EIO}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.disk_full) files_.FillDiskAfter(0);
    if (c.close_error != 0) files_.FailClose(c.close_error);
    hpgl::PlotFile.Rewrite();
    ASSERT_EQ(hpgl::PlotFile.TakeStatus(), 0);
    // This returns normally although the disk is full, because the short line only reaches the
    // buffer.
    hpgl::SelectPen("2");
    hpgl::PlotFile.Close();
    // Close itself does not end the program; it leaves the error in the file's status, and CheckIo
    // turns that into the halt.
    EXPECT_HALTS_WITH(platform::CheckIo(hpgl::PlotFile, "close"), c.code);
    // Takes back both faults, so that the second case meets only its own close error and the
    // clean-up meets none.
    files_.FillDiskAfter(1 << 20);
    files_.FailClose(0);
  }
}

TEST_F(HpglTest, StartUpPrintsTheBannerAndPausesOneSecond) {
  hpgl::StartUp();
  const auto rows = console_.Rows();
  ASSERT_GE(rows.size(), 1u);
  const std::string_view banner = rows[0];
  const std::string_view kStart = "Print HPGL-File Unit, Version 1.00";
  // An assertion that stops the test: a banner shorter than the expected start ends it here,
  // before the substr below could throw.
  ASSERT_EQ(banner.substr(0, kStart.size()), kStart);
  const std::string_view credit = banner.substr(kStart.size());
  EXPECT_EQ(credit.size(), 27u);
  EXPECT_EQ(credit.front(), ' ');
  // The transcript must be the banner and one line end, so further output would fail the test even
  // on a later row.
  EXPECT_EQ(console_.Transcript(), std::string(banner) + "\n");
  EXPECT_EQ(clock_.sleeps_ms, std::vector<std::uint32_t>{1000});
}

}  // namespace
