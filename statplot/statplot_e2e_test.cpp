// The built statplot program in a scratch folder: plot bytes, exit codes, and the console as a
// terminal emulator shows it. The date is fixed with faketime.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/scratch_directory.h"
#include "testing/terminal_screen.h"
#include "testing/tools.h"

namespace {

using harness::RunResult;
using harness::RenderOnTerminal;
using harness::RunProgram;
using harness::ScratchDirectory;

// Three records, a marker line after the first (it goes with the first), a "$" in the title,
// readings spread over two lines.
const char kLog[] =
    "Keller $1\r\n"
    "7\r\n"
    "*\r\n"
    "20.0 21.5 -1.25 39.99\r\n"
    "#T\x81r auf\r\n"
    "*\r\n"
    "10 40 0 5\r\n"
    "*\r\n"
    "1e1\t2 3\r\n4\r\n";

// The date is fixed by preloading Debian's faketime library directly (its wrapper program
// keeps shared state that parallel test runs can trip over). It stands ahead of the sanitizer
// runtime of a sanitized build; let that be.
std::map<std::string, std::string> Environment(const std::string& date) {
  return {{"LD_PRELOAD", FAKETIME_LIBRARY},
          {"FAKETIME", "@" + date},
          {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
          {"ASAN_OPTIONS", "verify_asan_link_order=0"},
          {"LC_ALL", "C.UTF-8"}};
}

class StatplotEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRESENT(std::string(FAKETIME_LIBRARY).empty()
                        ? "Debian's faketime library is not installed (tools/deps.sh test)"
                        : "");
    dir_.Write("statistk.vdo", kLog);
  }

  RunResult Run(std::vector<std::string> args, const std::string& date = "2026-11-05 10:00:00") {
    std::vector<std::string> argv = {STATPLOT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, dir_.path(), Environment(date));
  }

  static std::vector<std::string> Screen(const RunResult& run) { return RenderOnTerminal(run.output); }

  ScratchDirectory dir_;
};

// The rows after the two banner lines of the start-up steps (HPGL unit, utility library).
std::vector<std::string> AfterBanners(const std::vector<std::string>& rows) {
  return rows.size() > 2 ? std::vector<std::string>(rows.begin() + 2, rows.end()) : rows;
}

TEST_F(StatplotEndToEnd, PlotsTheLogAndShowsTheEvaluationOnTheConsole) {
  const RunResult run = Run({"out.plt"});
  ASSERT_EQ(run.exit_code, 0) << run.errors;

  const std::vector<std::string> rows = Screen(run);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0].rfind("Print HPGL-File Unit, Version 1.00 ", 0), 0u) << rows[0];
  EXPECT_EQ(rows[0].size(), 34u + 27u);
  EXPECT_EQ(rows[1].rfind("Nubi Unit, Version 2.10 ", 0), 0u) << rows[1];
  EXPECT_EQ(rows[1].size(), 23u + 27u);
  const std::vector<std::string> expected = {
      "",
      "Grafische Auswertung der VANDO-Statistikdaten",
      "Ausgabe in Datei, HPGL-Format",
      rows.size() > 5 ? rows[5] : "",
      "Schreibe in Datei out.plt",
      "",
      "Zähle...         2",
      "Schrittweite = 3487",
      "Auswertung läuft  100%",
  };
  EXPECT_EQ(AfterBanners(rows), expected);
  ASSERT_GT(rows.size(), 5u);
  EXPECT_EQ(rows[5].rfind("Version 1.05   ", 0), 0u);
  EXPECT_EQ(rows[5].size(), 12u + 24u);

  const std::string plot = dir_.Read("out.plt");
  EXPECT_EQ(plot.rfind("IN;SP1;DT$PW.3;\r\n", 0), 0u);
  EXPECT_EQ(plot.find("IN;", 1), std::string::npos) << "one page, one initialisation";
  // The marker goes with the first record: labelled where its stroke begins, "#" a blank.
  EXPECT_NE(plot.find("PA0,401;\r\nPD;\r\nPA7690,401;\r\nPU;\r\nPA200,351;\r\nSI.1.1;\r\n"
                      "DI0,1;\r\nLB T\x81r auf$;\r\n"),
            std::string::npos);
  EXPECT_NE(plot.find("LBKeller  1 bis  5.11.2026"), std::string::npos);
  EXPECT_EQ(plot.substr(plot.size() - 4), "$;\r\n");
  for (std::size_t i = 0; i < plot.size(); ++i) {
    if (plot[i] == '\n') {
      ASSERT_EQ(plot[i - 1], '\r') << "at byte " << i;
    }
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST_F(StatplotEndToEnd, TheBundledSampleGivesItsExpectedPlotByteForByte) {
  dir_.Write("statistk.vdo", ReadFile(SAMPLE_LOG));
  const RunResult run = Run({"sample.plt"}, "1996-11-12 09:30:00");
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  const std::string expected = ReadFile(std::string(STATPLOT_TESTDATA_DIR) + "/sample.plt");
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(dir_.Read("sample.plt") == expected) << "the plot differs from testdata/sample.plt";
  EXPECT_EQ(dir_.Read("statistk.vdo"), ReadFile(SAMPLE_LOG));
}

TEST_F(StatplotEndToEnd, OnAPseudoTerminalTheScreenEndsTheSame) {
  REQUIRE_TOOLS("script");
  const RunResult run = RunProgram(
      {"script", "-qefc", std::string(STATPLOT_BINARY) + " out.plt", "/dev/null"}, dir_.path(),
      Environment("2026-11-05 10:00:00"));
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  const std::vector<std::string> rows = Screen(run);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[rows.size() - 3], "Zähle...         2");
  EXPECT_EQ(rows[rows.size() - 2], "Schrittweite = 3487");
  EXPECT_EQ(rows[rows.size() - 1], "Auswertung läuft  100%");
}

// Every answer of the program: its last console row, its exit code, and what becomes of
// last week's plot "old.plt" that is already there. A failure before the plot begins keeps it
// byte for byte; once the plot has begun, it is emptied and written anew.
TEST_F(StatplotEndToEnd, EachAnswerHasItsExitCodeAndKeepsAnExistingPlotUntilThePlotBegins) {
  enum class OldPlot { kKept, kEmptied, kReplaced };
  const struct {
    const char* situation;
    std::vector<std::string> args;
    std::string log;  // empty: there is no statistics file
    std::string last_row;  // its start
    int exit_code;
    OldPlot old_plot;
  } kCases[] = {
      {"no argument", {}, kLog, "Dateiname benötigt!", 2, OldPlot::kKept},
      {"two arguments", {"old.plt", "b.plt"}, kLog, "Dateiname benötigt!", 2, OldPlot::kKept},
      {"a plot file that cannot be created", {"no/such/dir/x.plt"}, kLog,
       "FEHLER beim Schreiben in die Datei no/such/dir/x.plt", 1, OldPlot::kKept},
      {"the log as the plot file", {"statistk.vdo"}, kLog,
       "FEHLER beim Schreiben in die Datei statistk.vdo", 1, OldPlot::kKept},
      {"the log by another path", {"./statistk.vdo"}, kLog,
       "FEHLER beim Schreiben in die Datei ./statistk.vdo", 1, OldPlot::kKept},
      {"the log through a link", {"link.vdo"}, kLog, "FEHLER beim Schreiben in die Datei link.vdo",
       1, OldPlot::kKept},
      {"no log", {"old.plt"}, "", "FEHLER beim Öffnen der Statistik-Datei", 1, OldPlot::kKept},
      {"line 3 is not *", {"old.plt"}, "t\r\n1\r\n**\r\n1 2 3 4\r\n",
       "FEHLER beim Einlesen der Daten", 1, OldPlot::kKept},
      {"a decimal comma", {"old.plt"}, "t\r\n1\r\n*\r\n1 2,5 3 4\r\n",
       "Runtime error 106 at statistk.vdo:4:", 106, OldPlot::kKept},
      {"line 2 out of range", {"old.plt"}, "t\r\n40000\r\n*\r\n1 2 3 4\r\n",
       "Runtime error 201 at statistk.vdo:2:", 201, OldPlot::kKept},
      // Nothing had been written out when the reading stopped the plot.
      {"a reading far below zero", {"old.plt"}, "t\r\n1\r\n*\r\n-2000 2 3 4\r\n",
       "Runtime error 201 at PlotRecord", 201, OldPlot::kEmptied},
      {"a full disk", {"/dev/full"}, kLog, "Runtime error 101 at /dev/full", 101, OldPlot::kKept},
      {"a complete plot", {"old.plt"}, kLog, "Auswertung läuft  100%", 0, OldPlot::kReplaced},
  };
  // Longer than a write block and than the new plot: a plot written over it must not keep
  // its tail.
  std::string old_plot;
  while (old_plot.size() < 70000) old_plot += "IN;SP1;DT$PW.3;\r\nSP3;\r\nPA1000,401;\r\n";
  ASSERT_EQ(symlink("statistk.vdo", dir_.File("link.vdo").c_str()), 0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.situation);
    dir_.Write("old.plt", old_plot);
    std::remove(dir_.File("statistk.vdo").c_str());
    if (!c.log.empty()) dir_.Write("statistk.vdo", c.log);

    const RunResult run = Run(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.errors;
    std::vector<std::string> rows = Screen(run);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().rfind(c.last_row, 0), 0u) << rows.back();
    if (!c.log.empty()) {
      EXPECT_EQ(dir_.Read("statistk.vdo"), c.log) << "the log is untouched";
    }
    const std::string plot = dir_.Read("old.plt");
    switch (c.old_plot) {
      case OldPlot::kKept:
        EXPECT_TRUE(plot == old_plot) << plot.size() << " bytes";
        break;
      case OldPlot::kEmptied:
        EXPECT_EQ(plot, "");
        break;
      case OldPlot::kReplaced:
        EXPECT_EQ(plot.rfind("IN;SP1;DT$PW.3;\r\nPW.2;\r\nPA0,401;", 0), 0u) << plot.substr(0, 40);
        EXPECT_EQ(plot.substr(plot.size() - 4), "$;\r\n");
        EXPECT_LT(plot.size(), old_plot.size());
        break;
    }
  }
  EXPECT_FALSE(dir_.Exists("b.plt"));
}

TEST_F(StatplotEndToEnd, ANewPlotFileIsCreatedEvenWhenTheRunFailsBeforeThePlot) {
  std::remove(dir_.File("statistk.vdo").c_str());
  const RunResult run = Run({"new.plt"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(dir_.Exists("new.plt"));
  EXPECT_EQ(dir_.Read("new.plt"), "");
}

// A log whose plot spans several 64 KiB blocks.
constexpr std::size_t kBlock = std::size_t{64} * 1024;

// A log of `records` records; the readings of record `bad` (from 0) hold a letter.
std::string LongLog(int records, int bad = -1) {
  std::string log = "Lang\r\n1\r\n*\r\n";
  for (int i = 0; i < records; ++i) {
    if (i > 0) log += "*\r\n";
    log += i == bad ? std::string("1 x 3 4\r\n")
                    : std::to_string(i % 40) + ".5 " + std::to_string((i * 7) % 41) + " 3 -1\r\n";
  }
  return log;
}

// `value` right-aligned in `width` columns.
std::string Padded(long long value, std::size_t width) {
  const std::string digits = std::to_string(value);
  return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

// The console's bytes against a plain model of the two passes: before each record the count
// so far written over in place, then after each record the percentage in place. The counts
// cross from one digit to four; the percentages go in jumps for 7 records and repeat for
// 1234. A bad reading in the middle of the count ends it where it stands.
TEST_F(StatplotEndToEnd, TheConsoleHoldsEveryCountAndPercentageInPlace) {
  const struct {
    int records;
    int bad;
  } kCases[] = {{1, -1}, {7, -1}, {1234, -1}, {120, 57}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.records) + " records, bad " + std::to_string(c.bad));
    dir_.Write("statistk.vdo", LongLog(c.records, c.bad));
    const RunResult run = Run({"out.plt"});
    std::string expected = "Schreibe in Datei out.plt\n\n";
    // The count before the bad record is shown too.
    const int shown = c.bad >= 0 ? c.bad + 1 : c.records;
    for (int i = 0; i < shown; ++i) expected += "Zähle..." + Padded(i, 10) + "\r";
    if (c.bad >= 0) {
      EXPECT_EQ(run.exit_code, 106);
      expected += "\nRuntime error 106 at statistk.vdo:" + std::to_string(4 + 2 * c.bad) +
                  ":4 (reading a number).\n";
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.errors;
      const int step = 10464 / c.records > 1 ? 10464 / c.records - 1 : 10464 / c.records;
      expected += "\nSchrittweite = " + std::to_string(step) + "\nAuswertung läuft";
      for (int drawn = 1; drawn <= c.records; ++drawn) {
        const long long percent = std::llround(drawn * (100.0 / c.records));
        expected += "\r\x1b[18C" + Padded(percent, 3) + "%\r";
      }
      expected += "\n";
    }
    const std::size_t start = run.output.find("Schreibe in Datei");
    ASSERT_NE(start, std::string::npos) << run.output;
    EXPECT_TRUE(run.output.substr(start) == expected)
        << run.output.size() - start << " bytes, expected " << expected.size();
  }
}

// The console goes to a file that reaches the file-size limit in the middle of the count: the
// write that crosses it fails, the program ends with 101 and reports it on the error output,
// and the file holds the console's bytes up to the limit.
TEST_F(StatplotEndToEnd, AConsoleFileAtItsSizeLimitEndsWith101) {
  dir_.Write("statistk.vdo", LongLog(12000));  // 20 bytes for each record counted
  const RunResult full =
      RunProgram({"/bin/sh", "-c", "exec \"$0\" out.plt >full.txt", STATPLOT_BINARY},
                 dir_.path(), Environment("2026-11-05 10:00:00"));
  ASSERT_EQ(full.exit_code, 0) << full.errors;
  // dash counts the limit in blocks of 512 bytes: 256 are two of the console's write blocks.
  const RunResult run = RunProgram(
      {"/bin/sh", "-c", "ulimit -f 256 && exec \"$0\" out.plt >limited.txt", STATPLOT_BINARY},
      dir_.path(), Environment("2026-11-05 10:00:00"));
  EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal;
  EXPECT_EQ(run.exit_code, 101) << run.errors;
  EXPECT_NE(run.errors.find("Runtime error 101 at"), std::string::npos) << run.errors;
  const std::string console = dir_.Read("full.txt");
  ASSERT_GT(console.size(), 2 * kBlock);
  EXPECT_TRUE(dir_.Read("limited.txt") == console.substr(0, 2 * kBlock))
      << dir_.Read("limited.txt").size() << " bytes";
}

TEST_F(StatplotEndToEnd, AFileSizeLimitEndsWith101AndKeepsTheWholeBlocks) {
  // The limit is set by the shell that starts the program, as a user's `ulimit -f` would;
  // dash counts it in blocks of 512 bytes: 256 are two write blocks.
  dir_.Write("statistk.vdo", LongLog(2500));
  ASSERT_EQ(Run({"full.plt"}).exit_code, 0);
  const std::string full = dir_.Read("full.plt");
  ASSERT_GT(full.size(), 3 * kBlock);
  const RunResult run = RunProgram(
      {"/bin/sh", "-c", "ulimit -f 256 && exec \"$0\" limited.plt", STATPLOT_BINARY},
      dir_.path(), Environment("2026-11-05 10:00:00"));
  EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal;
  EXPECT_EQ(run.exit_code, 101) << run.errors;
  const std::vector<std::string> rows = Screen(run);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().rfind("Runtime error 101 at limited.plt", 0), 0u) << rows.back();
  EXPECT_TRUE(dir_.Read("limited.plt") == full.substr(0, 2 * kBlock))
      << dir_.Read("limited.plt").size() << " bytes";
}

TEST_F(StatplotEndToEnd, AFileNameInARuntimeErrorIsShownAsTyped) {
  // No byte may be written: the close, which writes the one buffer, fails.
  const RunResult run = RunProgram(
      {"/bin/sh", "-c", "ulimit -f 0 && exec \"$0\" größe.plt", STATPLOT_BINARY}, dir_.path(),
      Environment("2026-11-05 10:00:00"));
  EXPECT_EQ(run.exit_code, 101) << run.errors;
  const std::vector<std::string> rows = Screen(run);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), "Runtime error 101 at größe.plt (Close).");
}

TEST_F(StatplotEndToEnd, OnTwelfthMarchTheMelodyPlaysAndThePlotIsTheSame) {
  ASSERT_EQ(Run({"plain.plt"}).exit_code, 0);
  const RunResult run = Run({"march.plt"}, "2026-03-12 08:00:00");
  ASSERT_EQ(run.exit_code, 0);
  std::string plain = dir_.Read("plain.plt");
  std::string march = dir_.Read("march.plt");
  const std::string::size_type at = march.find("bis 12. 3.2026");
  ASSERT_NE(at, std::string::npos);
  march.replace(at, 14, "bis  5.11.2026");
  EXPECT_EQ(march, plain);
}

}  // namespace
