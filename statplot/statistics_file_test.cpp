// The statistics file's format and both passes, run through the whole evaluation.
#include "statplot/statistics_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "platform/files/file_system.h"
#include "statplot/curves.h"
#include "statplot/statplot.h"
#include "statplot/statplot_testing.h"

namespace statplot {
namespace {

using testing::Count;

// One record per line: "*" then the readings.
std::string Log(std::string_view title, std::string_view line2,
                const std::vector<std::string>& records, std::string_view tail = "") {
  std::string log = std::string(title) + "\r\n" + std::string(line2) + "\r\n";
  for (const std::string& record : records) log += "*\r\n" + record + "\r\n";
  log += tail;
  return log;
}

// The tests use two views of the console: the transcript keeps text that was later written over,
// as the counts are, while the rows show what is left at the end.
class StatisticsFileTest : public testing::StatplotTest {
 protected:
  /// The last percentage the progress row shows.
  std::string LastProgress() const {
    // The transcript shows a move to column 19 as "<COL 19>", which is 8 characters long. The 4
    // characters after its last occurrence are the percentage, right-aligned in 3 columns, and the
    // "%".
    const std::string& t = console_.Transcript();
    const std::size_t at = t.rfind("<COL 19>");
    if (at == std::string::npos) return "<none>";
    return t.substr(at + 8, 4);
  }
  std::string ConsoleRow(std::size_t index) const {
    const auto rows = console_.Rows();
    return index < rows.size() ? rows[index] : "<none>";
  }
};

// The cases sit at the edges of the rule: 10464 div 5232 is 2, less 1 gives 1; 10464 div 5233 is 1
// and stays 1; from 10465 records on the quotient is 0, and so is the step.
TEST_F(StatisticsFileTest, StepWidthByRecordCount) {
  const struct {
    LongInt records;
    Word step;
  } kCases[] = {{1, 10463},   {2, 5231},     {3, 3487}, {100, 103},
                {5232, 1},    {5233, 1},     {10464, 1}, {10465, 0},
                {1000000, 0}, {2147483647, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.records);
    EXPECT_EQ(StepWidthFor(c.records), c.step);
  }
}

// The empty line is a case because it has no first character to look at, and " #" shows that
// leading blanks are not skipped.
TEST_F(StatisticsFileTest, MarkerLinesBeginWithAHash) {
  const struct {
    std::string_view line;
    bool marker;
  } kCases[] = {{"#", true}, {"#Tür auf", true}, {"##", true},
                {"", false}, {" #", false},      {"*", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(IsMarkerLine(c.line), c.marker);
  }
}

// The number shown is the count so far, so four records show 0 to 3 and the row ends one below
// RecordCount. The step is 10464 div 4 = 2616, less 1.
TEST_F(StatisticsFileTest, TheCountingPassShowsTheCountBeforeEachRecord) {
  PutLog(Log("Titel", "1", {"1 2 3 4", "1 2 3 4", "1 2 3 4", "1 2 3 4"}));
  EXPECT_EQ(Evaluate(), 0);
  EXPECT_EQ(RecordCount, 4);
  // The console text is in code page 437, where \x84 is "ä".
  const std::string counting = "Z\x84hle...";
  EXPECT_EQ(Count(console_.Transcript(), counting + "         0<COL 1>"), 1u);
  EXPECT_EQ(Count(console_.Transcript(), counting + "         3<COL 1>"), 1u);
  // Exactly four: no further count is written after the last record.
  EXPECT_EQ(Count(console_.Transcript(), counting), 4u);
  EXPECT_EQ(ConsoleRow(2), counting + "         3");
  EXPECT_EQ(ConsoleRow(3), "Schrittweite = 2615");
  EXPECT_EQ(StepWidth, 2615);
}

TEST_F(StatisticsFileTest, ThePlottingPassSkipsTheRestOfLineTwo) {
  // Line 2 often carries a comment after its number; both passes skip it.
  PutLog(Log("Titel", "60 Sekunden Messintervall", {"20 21 22 23"}));
  EXPECT_EQ(Evaluate(), 0);
  EXPECT_EQ(ConsoleRow(3), "Schrittweite = 10463");
  // One record fills the whole y axis: 401 + 10463 = 10864. A reading of 20 in column 1 lies at x
  // = 950.
  EXPECT_NE(PlotBytes().find("PA950,401;\r\nPD;\r\nPA950,10864;"), std::string::npos);
}

// The column in a location is one past the token: "32768" has 5 characters and is reported at
// column 6. "$8000" is 32768 and is refused, not wrapped round to -32768.
TEST_F(StatisticsFileTest, LineTwoMustHoldAnIntegerInRange) {
  const struct {
    std::string_view line2;
    int exit_code;
    std::string_view location;
  } kCases[] = {
      {"32767", 0, ""},
      {"-32768", 0, ""},
      {"$7FFF", 0, ""},
      {"-$10", 0, ""},
      {"32768", 201, "statistk.vdo:2:6 (line 2 number outside -32768..32767)"},
      {"-32769", 201, "statistk.vdo:2:7 (line 2 number outside -32768..32767)"},
      {"$8000", 201, "statistk.vdo:2:6 (line 2 number outside -32768..32767)"},
      {"99999999999999999999999", 201, "statistk.vdo:2:24 (line 2 number"},
      {"1.5", 106, "statistk.vdo:2:4 (reading line 2)"},
      {"zwei", 106, "statistk.vdo:2:5 (reading line 2)"},
      {"$", 106, "statistk.vdo:2:2 (reading line 2)"},
      {"12a", 106, "statistk.vdo:2:4 (reading line 2)"},
      // An empty line 2: the number token is looked for on the next line, the "*".
      {"", 106, "statistk.vdo:3:2 (reading line 2)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("line 2: \"" + std::string(c.line2) + "\"");
    console_.ClearScreen();
    // A run that fails in the counting pass leaves an existing plot as it was, so the plot of an
    // earlier successful case would still be there and break the check for an empty one.
    files_.Remove(testing::kPlotName);
    PutLog(Log("Titel", c.line2, {"20 21 22 23"}));
    EXPECT_EQ(Evaluate(), c.exit_code);
    if (c.exit_code != 0) {
      // The counting pass stops it: nothing has been plotted.
      EXPECT_EQ(PlotBytes(), "");
      EXPECT_NE(console_.Screen().find("Runtime error " + std::to_string(c.exit_code) + " at " +
                                       std::string(c.location)),
                std::string::npos)
          << console_.Screen();
    }
  }
}

TEST_F(StatisticsFileTest, AMalformedReadingEndsWith106BeforeAnythingIsPlotted) {
  const std::string_view kBadReadings[] = {"20,5", "abc", "1.2.3", "1e", "--1", "+", "1e5.5",
                                           "0x10"};
  for (std::string_view bad : kBadReadings) {
    SCOPED_TRACE(bad);
    console_.ClearScreen();
    PutLog(Log("Titel", "1", {"20 21 22 23", "20 21 " + std::string(bad) + " 23"}));
    EXPECT_EQ(Evaluate(), 106);
    EXPECT_EQ(PlotBytes(), "");
    EXPECT_NE(console_.Screen().find("Runtime error 106 at statistk.vdo:6:"), std::string::npos)
        << console_.Screen();
  }
}

TEST_F(StatisticsFileTest, AReadFailureEndsWithTheSystemsErrorCode) {
  std::string log = "Titel\r\n1\r\n";
  for (int i = 0; i < 20000; ++i) log += "*\r\n20 21 22 23\r\n";
  PutLog(log);
  // The log is 10 + 20000 * 16 = 320010 bytes long, so the failure comes about a third of the way
  // through the counting pass, before the plot has begun. EIO is 5, the number the message shows.
  files_.FailReadAfter("statistk.vdo", 100000, EIO);
  EXPECT_EQ(Evaluate(), EIO);
  EXPECT_NE(console_.Screen().find("Runtime error 5 at statistk.vdo:"), std::string::npos)
      << console_.Screen();
  EXPECT_EQ(PlotBytes(), "");
}

// Readings missing at the end of the file count as 0 and are no error. The four strokes are
// therefore the zero lines of the columns, 1980 apart, from x = 1750 to 7690.
TEST_F(StatisticsFileTest, AFileOfOnlyTheFirstThreeLinesPlotsOneRecordOfZeros) {
  PutLog("Titel\r\n1\r\n*\r\n");
  EXPECT_EQ(Evaluate(), 0);
  EXPECT_EQ(RecordCount, 1);
  EXPECT_EQ(StepWidth, 10463);
  const std::string plot = PlotBytes();
  for (const char* stroke : {"PA1750,401;\r\nPD;\r\nPA1750,10864;\r\nPU;\r\n",
                             "PA3730,401;\r\nPD;\r\nPA3730,10864;\r\nPU;\r\n",
                             "PA5710,401;\r\nPD;\r\nPA5710,10864;\r\nPU;\r\n",
                             "PA7690,401;\r\nPD;\r\nPA7690,10864;\r\nPU;\r\n"}) {
    EXPECT_EQ(Count(plot, stroke), 1u) << stroke;
  }
  EXPECT_EQ(LastProgress(), "100%");
}

TEST_F(StatisticsFileTest, AFileWithoutTheSeparatorLineIsCountedOnceAndReported) {
  for (const char* log : {"", "Titel\r\n", "Titel\r\n1\r\n", "Titel\r\n1"}) {
    SCOPED_TRACE(log);
    console_.ClearScreen();
    PutLog(log);
    EXPECT_EQ(Evaluate(), kFailed);
    EXPECT_EQ(RecordCount, 1);
    EXPECT_EQ(ConsoleRow(2), "Z\x84hle...         0");
    EXPECT_EQ(ConsoleRow(3), "FEHLER beim Einlesen der Daten");
    EXPECT_EQ(PlotBytes(), "");
  }
}

// Any line left after the last readings makes the counting pass expect one more record. The
// percentage is taken from that count, so it stops at 2 of 3, rounded to 67. A marker there is
// still labelled, as it belongs to the record before it.
TEST_F(StatisticsFileTest, ALineAfterTheLastRecordIsCountedButNotPlotted) {
  const struct {
    const char* name;
    std::string_view tail;
    bool labelled;
  } kCases[] = {{"trailing separator", "*\r\n", false},
                {"trailing empty line", "\r\n", false},
                {"trailing marker", "#Ende\r\n", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    console_.ClearScreen();
    PutLog(Log("Titel", "1", {"20 21 22 23", "20 21 22 23"}, c.tail));
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_EQ(RecordCount, 3);
    EXPECT_EQ(RecordsDrawn, 2);
    EXPECT_EQ(LastProgress(), " 67%");
    EXPECT_EQ(Count(PlotBytes(), "LB Ende$;"), c.labelled ? 1u : 0u);
  }
}

// Forwards to the fake files, and lets the log grow just before its second opening, as a
// logger that is still appending would.
class GrowingLog : public platform::FileSystem {
 public:
  // `files` is held by reference and must outlive this object.
  GrowingLog(platform::fake::FakeFileSystem& files, std::string appended)
      : files_(files), appended_(std::move(appended)) {}
  int Open(const std::string& name, std::unique_ptr<platform::ReadableFile>& file) override {
    // The name is compared first, so openings of other files do not advance the counter. The
    // counter is never reset: one object serves one evaluation, whose first opening is the
    // counting pass and whose second is the plotting pass.
    if (name == kStatisticsFileName && ++opens_ == 2) {
      files_.Put(name, *files_.Get(name) + appended_);
    }
    return files_.Open(name, file);
  }
  int Create(const std::string& name, std::unique_ptr<platform::WritableFile>& file,
             platform::Emptying emptying) override {
    return files_.Create(name, file, emptying);
  }
  // This goes straight to the fake, so the check of the plot file's name does not count as an
  // opening of the log.
  bool SameFile(const std::string& a, const std::string& b) override {
    return files_.SameFile(a, b);
  }

 private:
  platform::fake::FakeFileSystem& files_;
  std::string appended_;
  int opens_ = 0;
};

// The first run, with a log that stays as it is, supplies the plot to compare with. In the second
// run the plotting pass finds 20003 records but must stop at the 3 counted, or the step width and
// the percentage would no longer fit.
TEST_F(StatisticsFileTest, ALogThatGrowsBetweenThePassesIsPlottedAsCounted) {
  const std::string log = Log("Titel", "1", {"20 21 22 23", "10 11 12 13\r\n#Tor", "5 6 7 8"});
  PutLog(log);
  ASSERT_EQ(Evaluate(), 0);
  const std::string counted_plot = PlotBytes();

  std::string appended;
  for (int i = 0; i < 20000; ++i) appended += "*\r\n30 31 32 33\r\n";
  // Declared ahead of the braces, so that it outlives `scoped`, which uses it through `devices`.
  GrowingLog growing(files_, appended);
  platform::Devices devices = platform::InstalledDevices();
  devices.files = &growing;
  {
    const platform::ScopedDevices scoped(devices);
    console_.ClearScreen();
    PutLog(log);
    EXPECT_EQ(Evaluate(), 0);
  }
  EXPECT_EQ(RecordCount, 3);
  EXPECT_EQ(RecordsDrawn, 3);
  EXPECT_EQ(LastProgress(), "100%");
  // Compared inside EXPECT_TRUE so that a failure prints the size and not both plots.
  EXPECT_TRUE(PlotBytes() == counted_plot) << PlotBytes().size() << " bytes";
}

TEST_F(StatisticsFileTest, AMarkerGoesWithTheRecordInFrontOfIt) {
  // Two markers in a row: the second one is the next record's separator line.
  PutLog("Titel\r\n1\r\n*\r\n20 21 22 23\r\n#eins\r\n#zwei\r\n30 31 32 33\r\n");
  EXPECT_EQ(Evaluate(), 0);
  EXPECT_EQ(RecordCount, 2);
  const std::string plot = PlotBytes();
  // Comparing the beginning of the plot also fixes the order: the marker's line across the page at
  // y = 401 and its label come before the first curve, which starts with pen 3.
  const std::string_view start =
      "IN;SP1;DT$PW.3;\r\n"
      "PW.2;\r\nPA0,401;\r\nPD;\r\nPA7690,401;\r\nPU;\r\n"
      "PA200,351;\r\nSI.1.1;\r\nDI0,1;\r\nLB eins$;\r\n"
      "SP3;\r\nPA950,401;\r\n";
  EXPECT_EQ(plot.substr(0, start.size()), start);
  EXPECT_EQ(Count(plot, "zwei"), 0u);
}

// Both logs hold the same eight readings, so equal plots show that blanks, tabs and line ends
// separate them alike.
TEST_F(StatisticsFileTest, ReadingsMaySpreadOverLinesAndBeSeparatedByTabs) {
  PutLog(Log("Titel", "1", {"20.5 21 22 -3", "1e1 2.5E+1 0.5 7.0"}));
  ASSERT_EQ(Evaluate(), 0);
  const std::string plain = PlotBytes();
  PutLog(Log("Titel", "1", {"20.5\t21\t22\t-3", "1e1  2.5E+1\r\n 0.5\t7.0"}));
  ASSERT_EQ(Evaluate(), 0);
  EXPECT_EQ(PlotBytes(), plain);
  // Column 1 has its zero at x = 1750 and 40 units per degree: 1750 - 400 = 1350. The second of
  // two records starts at 401 + 5231 + 1 = 5633.
  EXPECT_NE(plain.find("PA1350,5633;"), std::string::npos);  // 10 degrees in column 1
}

TEST_F(StatisticsFileTest, TheTitleIsCutTo255Characters) {
  PutLog(Log(std::string(300, 'T'), "1", {"20 21 22 23"}));
  EXPECT_EQ(Evaluate(), 0);
  EXPECT_EQ(Title, std::string(255, 'T'));
}

TEST_F(StatisticsFileTest, BadInputGetsAnAnswerNeverACrash) {
  const std::string megabyte_line(3 << 20, 'x');
  const struct {
    const char* name;
    std::string log;
    int exit_code;
    std::string_view console;  // a text the console must show
  } kCases[] = {
      {"binary garbage", "\x01\xff\xfe\r\n\x80\x81\x82\x83\r\n\x90\r\n", 106, "Runtime error 106"},
      {"NUL bytes separate tokens", std::string("T\0tel\r\n1\r\n*\r\n20\0" "21 22 23\r\n", 23), 0,
       "100%"},
      {"a title line of megabytes", megabyte_line + "\r\n1\r\n*\r\n20 21 22 23\r\n", 0, "100%"},
      {"a separator line of megabytes",
       Log("T", "1", {"20 21 22 23"}) + megabyte_line + "\r\n1 2 3 4\r\n", 0, "100%"},
      {"a token of megabytes", Log("T", "1", {megabyte_line}), 106, "Runtime error 106"},
      // A logger that died while writing: an over-long token runs to the physical end.
      {"a cut-off token of letters", Log("T", "1", {"20 20 20 20"}, "*\r\n" + std::string(5000, 'x')),
       106, "Runtime error 106 at statistk.vdo:6:5001 (reading a number)"},
      {"a cut-off token of 4097 digits",
       Log("T", "1", {"20 20 20 20"}, "*\r\n" + std::string(4097, '1')), 106, "Runtime error 106"},
      {"a cut-off token of 70000 digits",
       Log("T", "1", {"20 20 20 20"}, "*\r\n" + std::string(70000, '1')), 106, "Runtime error 106"},
      {"a cut-off line 2", "T\r\n" + std::string(5000, '1'), 106,
       "Runtime error 106 at statistk.vdo:2:5001 (reading line 2)"},
      {"the same token before a line end", "T\r\n" + std::string(5000, '1') + "\r\n", 106,
       "Runtime error 106 at statistk.vdo:2:5001 (reading line 2)"},
      {"no final line end", "T\r\n1\r\n*\r\n20 21 22 23", 0, "100%"},
      {"a reading beyond any real", Log("T", "1", {"1e999 1 2 3"}), 106, "Runtime error 106"},
      {"a reading below any real", Log("T", "1", {"-1e999 1 2 3"}), 106, "Runtime error 106"},
      {"a reading too small for a real", Log("T", "1", {"1e-999 1 2 3"}), 0, "100%"},
      {"Ctrl-Z ends the file", Log("T", "1", {"20 21 22 23"}) + "\x1A" "garbage\r\n", 0, "100%"},
      {"far below zero", Log("T", "1", {"20 21 22 -1500"}), 201, "Runtime error 201"},
      {"LF alone ends no line", "T\n1\n*\n20 21 22 23\n", kFailed, "FEHLER beim Einlesen der Daten"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without this, the "100%" or the error text of an earlier case could satisfy the search
    // below.
    console_.ClearScreen();
    PutLog(c.log);
    EXPECT_EQ(Evaluate(), c.exit_code);
    EXPECT_NE(console_.Screen().find(c.console), std::string::npos) << console_.Screen();
  }
}

}  // namespace
}  // namespace statplot
