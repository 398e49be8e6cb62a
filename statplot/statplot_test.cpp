// The program's banner, its argument check and the frame around one evaluation.
#include "statplot/statplot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "statplot/statistics_file.h"
#include "statplot/statplot_testing.h"

namespace statplot {
namespace {

using testing::kPlotName;

// The text starts with a line end and has none after its last row. On a cleared screen row 0 is
// therefore empty and the version line is row 3, and the expected texts below add their own "\n"
// before what follows.
constexpr std::string_view kBanner =
    "\n"
    "Grafische Auswertung der VANDO-Statistikdaten\n"
    "Ausgabe in Datei, HPGL-Format\n"
    "Version 1.05   (c) 1996 VANDO-Gruppe";

// A title line, a number line, then a "*" line and a line of four values per record. The full run
// below expects a count of 2 and a step width of 3487 from this log, so a change here can change
// both.
constexpr char kThreeRecords[] =
    "Halle 3\r\n"
    "60\r\n"
    "*\r\n"
    "20.5 21 22 23\r\n"
    "*\r\n"
    "20.5 21 22 23\r\n"
    "*\r\n"
    "20.5 21 22 23\r\n";

class StatplotProgramTest : public testing::StatplotTest {
 protected:
  // Adds 1000 to the exit code of a halted run, so that it can't be taken for a returned status:
  // EPIPE is 32 on Linux and comes out as 1032.
  int Run(const std::vector<std::string_view>& arguments) {
    try {
      return RunProgram(arguments);
    } catch (const platform::fake::Halted& halted) {
      return halted.exit_code + 1000;
    }
  }
};

// The 24 characters are three spaces and the 21 of "(c) 1996 VANDO-Gruppe". A run without
// arguments is enough, since the banner is shown before the usage error.
TEST_F(StatplotProgramTest, TheVersionLineCarriesA24CharacterCredit) {
  Run({});
  const auto rows = console_.Rows();
  ASSERT_GE(rows.size(), 4u);
  const std::string_view version = rows[3];
  // Has to stop the test on a mismatch: for a row shorter than 12 characters the unsigned size() -
  // 12 would wrap around and substr(12, 4) would throw.
  ASSERT_EQ(version.substr(0, 12), "Version 1.05");
  EXPECT_EQ(version.size() - 12, 24u);
  EXPECT_EQ(version.substr(12, 4), "   (");
}

TEST_F(StatplotProgramTest, AnyOtherNumberOfArgumentsThanOneTouchesNoFile) {
  PutLog(kThreeRecords);
  // The last case starts with a usable plot name, so it is the number of arguments that gets it
  // refused.
  const std::vector<std::vector<std::string_view>> kCases = {
      {}, {"a.plt", "b.plt"}, {kPlotName, "x", "y"}};
  for (const auto& arguments : kCases) {
    SCOPED_TRACE(arguments.size());
    console_.ClearScreen();
    EXPECT_EQ(Run(arguments), kUsageError);
    EXPECT_EQ(console_.Screen(), std::string(kBanner) + "\nDateiname benötigt!");
    EXPECT_EQ(files_.Names(), std::vector<std::string>{"statistk.vdo"});
    EXPECT_EQ(files_.opens(), 0);
  }
}

TEST_F(StatplotProgramTest, AFullRunShowsTheCountTheStepWidthAndTheProgress) {
  PutLog(kThreeRecords);
  EXPECT_EQ(Run({kPlotName}), 0);
  EXPECT_EQ(console_.Screen(), std::string(kBanner) +
                                   "\nSchreibe in Datei out.plt\n"
                                   "\n"
                                   "Zähle...         2\n"
                                   "Schrittweite = 3487\n"
                                   "Auswertung läuft  100%");
  // The progress row is ended, and nothing follows it.
  EXPECT_EQ(static_cast<std::size_t>(console_.CurrentRow()), console_.Rows().size());
  // Screen() shows no line end after "100%"; the cursor in column 1 of the last row is what proves
  // that one was written.
  EXPECT_EQ(console_.Column(), 1);
  const std::string plot = PlotBytes();
  EXPECT_EQ(plot.substr(0, 17), "IN;SP1;DT$PW.3;\r\n");
  // IN resets a plotter to its defaults, so a second one would undo the pen and the label
  // terminator set at the start.
  EXPECT_EQ(testing::Count(plot, "IN;"), 1u);
  EXPECT_NE(plot.find("LBHalle 3 bis 12.11.1996"), std::string::npos);
}

// The result above 1000 shows that the run was halted, and the open count that this happened
// before the log was opened.
TEST_F(StatplotProgramTest, AConsoleThatCannotBeWrittenEndsWithTheSystemsErrorCode) {
  PutLog(kThreeRecords);
  console_.FailWrites(EPIPE);
  EXPECT_EQ(Run({kPlotName}), 1000 + EPIPE);
  EXPECT_EQ(files_.opens(), 0);
}

class EvaluateStatisticsTest : public testing::StatplotTest {};

// The plot file is dealt with before the log: when it can't be created, the error is the only row
// and "Schreibe in Datei" is not shown.
TEST_F(EvaluateStatisticsTest, APlotFileThatCannotBeCreatedIsReportedAndTheLogIsNotOpened) {
  PutLog(kThreeRecords);
  files_.RefuseCreate("no/such/dir.plt", ENOENT);
  EXPECT_EQ(Evaluate("no/such/dir.plt"), kFailed);
  EXPECT_EQ(console_.Screen(), "FEHLER beim Schreiben in die Datei no/such/dir.plt");
  EXPECT_EQ(files_.opens(), 0);
  EXPECT_FALSE(files_.Exists("no/such/dir.plt"));
}

TEST_F(EvaluateStatisticsTest, TheStatisticsFileItselfIsNeverTakenAsThePlotFile) {
  // Creating it would empty the log before it is read.
  const std::string log = kThreeRecords;
  PutLog(log);
  // The links make other names lead to the same file, so comparing the given name with
  // "statistk.vdo" would not be enough to pass.
  files_.Link("./statistk.vdo", "statistk.vdo");
  files_.Link("/home/messung/statistk.vdo", "statistk.vdo");
  files_.Link("log-link.plt", "statistk.vdo");
  for (const char* name :
       {"statistk.vdo", "./statistk.vdo", "/home/messung/statistk.vdo", "log-link.plt"}) {
    SCOPED_TRACE(name);
    console_.ClearScreen();
    EXPECT_EQ(Evaluate(name), kFailed);
    EXPECT_EQ(console_.Screen(), std::string("FEHLER beim Schreiben in die Datei ") + name);
    EXPECT_EQ(files_.Get("statistk.vdo"), log);
    EXPECT_EQ(files_.opens(), 0);
  }
}

TEST_F(EvaluateStatisticsTest, ANameLongerThanAFileNameTextIsRefusedNotCut) {
  // Cutting it to 255 characters would write another file than the one named.
  PutLog(kThreeRecords);
  // 304 characters. With the 35 of the message before it the line has 339, which fill four rows of
  // 80 and 19 columns of a fifth.
  const std::string name = std::string(300, 'p') + ".plt";
  EXPECT_EQ(Evaluate(name), kFailed);
  std::string shown;  // the screen wraps the long line at 80 columns
  for (const std::string& row : console_.Rows()) shown += row;
  EXPECT_EQ(shown, "FEHLER beim Schreiben in die Datei " + name);
  // Neither the full name nor a shortened one may have been created.
  EXPECT_EQ(files_.Names(), std::vector<std::string>{"statistk.vdo"});
}

// The first pass has an existing plot file and the second a missing one. The old contents survive
// only if nothing empties the file before the log has been opened.
TEST_F(EvaluateStatisticsTest, AMissingLogKeepsAnExistingPlotFileAndCreatesAMissingOneEmpty) {
  files_.Put(kPlotName, "old plot");
  for (const char* name : {kPlotName, "plot"}) {
    SCOPED_TRACE(name);
    console_.ClearScreen();
    EXPECT_EQ(Evaluate(name), kFailed);
    // The literal is split after \x99 because a hex escape takes in every hex digit that follows,
    // and the two f of "ffnen" are such digits. Rows() holds the umlaut as one code page byte,
    // whereas the texts compared with Screen() spell it out.
    const std::vector<std::string> expected = {std::string("Schreibe in Datei ") + name,
                                               "FEHLER beim \x99" "ffnen der Statistik-Datei",
                                               "", ""};
    EXPECT_EQ(console_.Rows(), expected);
    EXPECT_EQ(console_.CurrentRow(), 4);
  }
  EXPECT_EQ(files_.Get(kPlotName), "old plot");
  EXPECT_EQ(files_.Get("plot"), "") << "a name without an extension is created as it is";
}

// Near misses of the plain "*" line: a trailing space, a doubled sign, an empty line and a wrong
// first character.
TEST_F(EvaluateStatisticsTest, AWrongThirdLineIsReportedAfterTheCountAndLeavesThePlotEmpty) {
  for (const char* third_line : {"* ", "**", "", "#*"}) {
    SCOPED_TRACE(third_line);
    PutLog(std::string("Titel\r\n1\r\n") + third_line + "\r\n1 2 3 4\r\n");
    console_.ClearScreen();
    EXPECT_EQ(Evaluate(), kFailed);
    const auto rows = console_.Rows();
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[0], "Schreibe in Datei out.plt");
    EXPECT_EQ(rows[1], "");
    // Eight bytes, as the umlaut is a single one here; the count after them is left open. No split
    // is needed after \x84, since h is not a hex digit.
    EXPECT_EQ(rows[2].substr(0, 8), "Z\x84hle...");
    EXPECT_EQ(rows[3], "FEHLER beim Einlesen der Daten");
    EXPECT_EQ(rows[4], "");
    EXPECT_EQ(PlotBytes(), "");
  }
}

// 2000 records make a plot of more than 70000 bytes, so the disk fills up while drawing. The log
// itself has 32010 bytes, which don't count towards the limit, as the plot reaches exactly 70000.
TEST_F(EvaluateStatisticsTest, AFullDiskEndsWith101AndThePlotKeepsWhatWasWrittenOut) {
  std::string log = "Titel\r\n1\r\n";
  for (int i = 0; i < 2000; ++i) log += "*\r\n20 21 22 23\r\n";
  PutLog(log);
  files_.FillDiskAfter(70000);
  EXPECT_EQ(Evaluate(), 101);
  const std::string plot = PlotBytes();
  EXPECT_EQ(plot.size(), 70000u);
  EXPECT_EQ(plot.substr(0, 17), "IN;SP1;DT$PW.3;\r\n");
  // The search text ends at the parenthesis, so the operation named in it is left open, unlike
  // "(Close)" in the next test.
  EXPECT_NE(console_.Screen().find("Runtime error 101 at out.plt ("), std::string::npos)
      << console_.Screen();
}

// EIO is 5 on Linux, which is the number in the message as well as the exit code.
TEST_F(EvaluateStatisticsTest, AFailedCloseOfThePlotFileEndsWithTheSystemsErrorCode) {
  PutLog(kThreeRecords);
  files_.FailClose(EIO);
  EXPECT_EQ(Evaluate(), EIO);
  EXPECT_NE(console_.Screen().find("Runtime error 5 at out.plt (Close)."), std::string::npos)
      << console_.Screen();
}

TEST_F(EvaluateStatisticsTest, FixtureLogsGiveTheirExpectedPlotFiles) {
  // testdata/NAME.vdo is plotted on 12.11.1996 and compared with testdata/NAME.plt byte for
  // byte; the bundled sample log is plotted too. STATPLOT_UPDATE_TESTDATA=1 rewrites the
  // expected files (check the difference before committing it).
  const struct {
    std::string_view name;
    std::string_view log;
  } kFixtures[] = {{"markers_and_gaps", "markers_and_gaps.vdo"},
                   {"only_header", "only_header.vdo"},
                   {"sample", "../../samples/statistk.vdo"}};
  // Being set is what counts: an empty value or "0" turns the update on too.
  const bool update = std::getenv("STATPLOT_UPDATE_TESTDATA") != nullptr;
  for (const auto& fixture : kFixtures) {
    SCOPED_TRACE(fixture.name);
    PutLog(testing::ReadTestData(fixture.log));
    // A failed run leaves the whole test here, so an update can't replace an expected file with a
    // broken plot.
    ASSERT_EQ(Evaluate(), 0);
    const std::string expected_name = std::string(fixture.name) + ".plt";
    if (update) {
      // The temporary stream is closed at the end of this statement, so the comparison below
      // already reads the new file.
      std::ofstream(std::string(STATPLOT_TESTDATA_DIR) + "/" + expected_name, std::ios::binary)
          << PlotBytes();
    }
    EXPECT_EQ(PlotBytes(), testing::ReadTestData(expected_name));
  }
}

}  // namespace
}  // namespace statplot
