// The built statplot program in a scratch folder: plot bytes, exit codes, and the console as a
// terminal emulator shows it. The date is fixed with faketime.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "platform/fakes/terminal_screen.h"

namespace {

using platform::fake::ProgramRun;
using platform::fake::RenderOnTerminal;
using platform::fake::RunProgram;
using platform::fake::ScratchDirectory;

bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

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
    if (std::string(FAKETIME_LIBRARY).empty()) GTEST_SKIP() << "faketime is not installed";
    dir_.Write("statistk.vdo", kLog);
  }

  ProgramRun Run(std::vector<std::string> args, const std::string& date = "2026-11-05 10:00:00") {
    std::vector<std::string> argv = {STATPLOT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, dir_.path(), Environment(date));
  }

  static std::vector<std::string> Screen(const ProgramRun& run) { return RenderOnTerminal(run.output); }

  ScratchDirectory dir_;
};

// The rows after the two banner lines of the start-up steps (HPGL unit, utility library).
std::vector<std::string> AfterBanners(const std::vector<std::string>& rows) {
  return rows.size() > 2 ? std::vector<std::string>(rows.begin() + 2, rows.end()) : rows;
}

TEST_F(StatplotEndToEnd, PlotsTheLogAndShowsTheEvaluationOnTheConsole) {
  const ProgramRun run = Run({"out.plt"});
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
  const ProgramRun run = Run({"sample.plt"}, "1996-11-12 09:30:00");
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  const std::string expected = ReadFile(std::string(STATPLOT_TESTDATA_DIR) + "/sample.plt");
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(dir_.Read("sample.plt") == expected) << "the plot differs from testdata/sample.plt";
  EXPECT_EQ(dir_.Read("statistk.vdo"), ReadFile(SAMPLE_LOG));
}

TEST_F(StatplotEndToEnd, OnAPseudoTerminalTheScreenEndsTheSame) {
  if (!HaveTool("script")) GTEST_SKIP() << "script is not installed";
  const ProgramRun run = RunProgram(
      {"script", "-qefc", std::string(STATPLOT_BINARY) + " out.plt", "/dev/null"}, dir_.path(),
      Environment("2026-11-05 10:00:00"));
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  const std::vector<std::string> rows = Screen(run);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[rows.size() - 3], "Zähle...         2");
  EXPECT_EQ(rows[rows.size() - 2], "Schrittweite = 3487");
  EXPECT_EQ(rows[rows.size() - 1], "Auswertung läuft  100%");
}

TEST_F(StatplotEndToEnd, ExpectedFailuresPrintTheirMessageAndExitWithZero) {
  const struct {
    std::vector<std::string> args;
    bool remove_log;
    std::string last_row;
  } kCases[] = {
      {{}, false, "Dateiname benötigt!"},
      {{"a.plt", "b.plt"}, false, "Dateiname benötigt!"},
      {{"no/such/dir/x.plt"}, false, "FEHLER beim Schreiben in die Datei no/such/dir/x.plt"},
      {{"statistk.vdo"}, false, "FEHLER beim Schreiben in die Datei statistk.vdo"},
      {{"./statistk.vdo"}, false, "FEHLER beim Schreiben in die Datei ./statistk.vdo"},
      {{"link.vdo"}, false, "FEHLER beim Schreiben in die Datei link.vdo"},
      {{"empty.plt"}, true, "FEHLER beim Öffnen der Statistik-Datei"},
  };
  ASSERT_EQ(symlink("statistk.vdo", dir_.File("link.vdo").c_str()), 0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.last_row);
    if (c.remove_log) std::remove(dir_.File("statistk.vdo").c_str());
    const ProgramRun run = Run(c.args);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    std::vector<std::string> rows = Screen(run);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), c.last_row);
    if (!c.remove_log) {
      EXPECT_EQ(dir_.Read("statistk.vdo"), kLog) << "the log is untouched";
    }
  }
  EXPECT_TRUE(dir_.Exists("empty.plt"));
  EXPECT_EQ(dir_.Read("empty.plt"), "");
  EXPECT_FALSE(dir_.Exists("a.plt"));
}

TEST_F(StatplotEndToEnd, RuntimeErrorsExitWithTheirNumber) {
  const struct {
    std::string log;
    std::string plot_name;
    int code;
  } kCases[] = {
      {"t\r\n1\r\n*\r\n1 2,5 3 4\r\n", "bad.plt", 106},
      {"t\r\n40000\r\n*\r\n1 2 3 4\r\n", "range.plt", 201},
      {"t\r\n1\r\n*\r\n-2000 2 3 4\r\n", "below.plt", 201},
      {kLog, "/dev/full", 101},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    dir_.Write("statistk.vdo", c.log);
    const ProgramRun run = Run({c.plot_name});
    EXPECT_EQ(run.exit_code, c.code);
    const std::vector<std::string> rows = Screen(run);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().rfind("Runtime error " + std::to_string(c.code) + " at ", 0), 0u)
        << rows.back();
    EXPECT_EQ(rows.back().back(), '.');
  }
  // The reading far below zero ends the plot after what had been written out: nothing, since
  // the file's buffer had not been handed to the system yet.
  EXPECT_EQ(dir_.Read("below.plt"), "");
}

TEST_F(StatplotEndToEnd, OnTwelfthMarchTheMelodyPlaysAndThePlotIsTheSame) {
  ASSERT_EQ(Run({"plain.plt"}).exit_code, 0);
  const ProgramRun run = Run({"march.plt"}, "2026-03-12 08:00:00");
  ASSERT_EQ(run.exit_code, 0);
  std::string plain = dir_.Read("plain.plt");
  std::string march = dir_.Read("march.plt");
  const std::string::size_type at = march.find("bis 12. 3.2026");
  ASSERT_NE(at, std::string::npos);
  march.replace(at, 14, "bis  5.11.2026");
  EXPECT_EQ(march, plain);
}

}  // namespace
