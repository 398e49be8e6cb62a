// The fault table of statplot, end to end: the built program in a scratch folder, each fault
// made real, and the outcome checked by exit code, console and what the plot file holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "faults/fault_env.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"
#include "testing/terminal_screen.h"
#include "testing/tools.h"

namespace {

using harness::Output;
using harness::RunOptions;
using harness::RunResult;
using harness::ScratchDirectory;

constexpr std::size_t kBuffer = std::size_t{64} * 1024;  // the plot file's write buffer

// A log of `records` records with a marker line now and then; readings vary so every stroke
// has its own coordinates.
std::string MakeLog(int records) {
  std::string log = "Fault table log\r\n900\r\n*\r\n";
  for (int i = 0; i < records; ++i) {
    if (i > 0) {
      if (i % 97 == 0) log += "#marker " + std::to_string(i) + "\r\n";
      log += "* record " + std::to_string(i) + "\r\n";
    }
    log += std::to_string(i % 40) + ".5 " + std::to_string((i * 7) % 45) + " -" +
           std::to_string(i % 9) + ".25 " + std::to_string(39 - i % 40) + "\r\n";
  }
  return log;
}

class StatplotFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    log_ = new std::string(MakeLog(2500));
    ScratchDirectory scratch;
    scratch.Write("statistk.vdo", *log_);
    RunOptions options = Options(scratch);
    const RunResult run = harness::Run(options);
    ASSERT_EQ(run.exit_code, 0) << run.output << run.errors;
    plot_ = new std::string(scratch.Read("plot.plt"));
  }
  static void TearDownTestSuite() {
    delete log_;
    delete plot_;
  }

  static RunOptions Options(const ScratchDirectory& scratch) {
    RunOptions options;
    options.argv = {STATPLOT_BINARY, "plot.plt"};
    options.directory = scratch.path().string();
    options.env = faults::FaultEnvironment();
    options.deadline_s = 60;
    return options;
  }

  void SetUp() override { scratch_.Write("statistk.vdo", *log_); }

  std::string Plot() const { return scratch_.Exists("plot.plt") ? scratch_.Read("plot.plt") : "<none>"; }

  static void ExpectReport(const RunResult& run, int code, const std::string& where) {
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.signal, 0) << harness::SignalName(run.signal);
    EXPECT_EQ(run.exit_code, code) << run.output << run.errors;
    const std::string report = "Runtime error " + std::to_string(code) + " at " + where;
    EXPECT_NE((run.output + run.errors).find(report), std::string::npos)
        << "expected \"" << report << "\" in\n" << run.output << run.errors;
  }

  static std::string* log_;
  static std::string* plot_;
  ScratchDirectory scratch_;
};

std::string* StatplotFaults::log_ = nullptr;
std::string* StatplotFaults::plot_ = nullptr;

TEST_F(StatplotFaults, TheReferencePlotSpansSeveralBuffersAndEndsInAPartOne) {
  ASSERT_GE(plot_->size(), 4 * kBuffer);
  ASSERT_NE(plot_->size() % kBuffer, 0u);
}

// The disk fills at each buffer boundary of the plot file (a file size limit: the write that
// crosses it takes nothing), and the last boundary is the close, which writes the part buffer.
TEST_F(StatplotFaults, DiskFullAtEveryBufferBoundaryEndsWith101AndKeepsTheWholeBuffers) {
  const std::size_t buffers = plot_->size() / kBuffer;
  for (std::size_t k = 0; k <= buffers; ++k) {
    SCOPED_TRACE("disk full after " + std::to_string(k) + " buffers");
    RunOptions options = Options(scratch_);
    options.file_size_limit = static_cast<long>(k * kBuffer);
    const RunResult run = harness::Run(options);
    ExpectReport(run, 101, "plot.plt");
    EXPECT_TRUE(Plot() == plot_->substr(0, k * kBuffer)) << Plot().size() << " bytes";
    if (k == buffers) {
      EXPECT_NE(run.output.find("Close"), std::string::npos) << run.output;
    }
  }
}

// The disk takes part of a buffer (ENOSPC after some bytes): the file holds what it took.
TEST_F(StatplotFaults, DiskFullInsideABufferKeepsWhatTheDiskTook) {
  const std::size_t limits[] = {0, 1, kBuffer - 1, kBuffer + 1, 2 * kBuffer + 1234,
                                plot_->size() - 1};
  for (std::size_t limit : limits) {
    SCOPED_TRACE("disk takes " + std::to_string(limit) + " bytes");
    RunOptions options = Options(scratch_);
    options.env["FAULT_WRITE_PATH"] = "plot.plt";
    options.env["FAULT_WRITE_LIMIT"] = std::to_string(limit);
    const RunResult run = harness::Run(options);
    ExpectReport(run, 101, "plot.plt");
    EXPECT_TRUE(Plot() == plot_->substr(0, limit)) << Plot().size() << " bytes";
  }
}

TEST_F(StatplotFaults, AFullDeviceFailsAtTheCloseWith101) {
  scratch_.Write("statistk.vdo", MakeLog(3));  // the whole plot fits one buffer
  RunOptions options = Options(scratch_);
  options.argv = {STATPLOT_BINARY, "/dev/full"};
  ExpectReport(harness::Run(options), 101, "/dev/full");
}

TEST_F(StatplotFaults, AFailedCloseEndsWithTheSystemsErrorAfterEverythingWasWritten) {
  RunOptions options = Options(scratch_);
  options.env["FAULT_CLOSE_PATH"] = "plot.plt";
  options.env["FAULT_CLOSE_ERRNO"] = std::to_string(EIO);
  ExpectReport(harness::Run(options), EIO, "plot.plt");
  EXPECT_TRUE(Plot() == *plot_);
}

// A read error in the middle of the statistics file, in either pass.
TEST_F(StatplotFaults, AReadErrorEndsWithTheSystemsErrorNumber) {
  struct Row {
    const char* pass;
    int open;
  };
  for (const Row row : {Row{"counting", 1}, Row{"plotting", 2}}) {
    SCOPED_TRACE(row.pass);
    RunOptions options = Options(scratch_);
    options.env["FAULT_READ_PATH"] = "statistk.vdo";
    options.env["FAULT_READ_OPEN"] = std::to_string(row.open);
    options.env["FAULT_READ_AFTER"] = std::to_string(log_->size() / 2);
    options.env["FAULT_READ_ERRNO"] = std::to_string(EIO);
    const RunResult run = harness::Run(options);
    ExpectReport(run, EIO, "statistk.vdo");
    const std::string plot = Plot();
    if (row.open == 1) {
      EXPECT_EQ(plot, "");
    } else {
      // Only whole buffers reached the file, and they are the start of the right plot.
      EXPECT_GT(plot.size(), 0u);
      EXPECT_EQ(plot.size() % kBuffer, 0u);
      EXPECT_TRUE(plot == plot_->substr(0, plot.size()));
    }
    EXPECT_TRUE(scratch_.Read("statistk.vdo") == *log_);
  }
}

TEST_F(StatplotFaults, TheStatisticsFileVanishingBetweenThePassesEndsWithENOENT) {
  RunOptions options = Options(scratch_);
  options.env["FAULT_VANISH_PATH"] = "statistk.vdo";
  options.env["FAULT_VANISH_OPEN"] = "2";
  ExpectReport(harness::Run(options), ENOENT, "statistk.vdo");
  EXPECT_EQ(Plot(), "");
}

// The log is read twice from its start, so one that is not a regular file cannot be opened;
// before, a FIFO without a writer hung at the first opening.
TEST_F(StatplotFaults, AFifoAsTheLogIsRefusedAtOnce) {
  std::remove(scratch_.File("statistk.vdo").c_str());
  ASSERT_EQ(mkfifo(scratch_.File("statistk.vdo").c_str(), 0600), 0);
  RunOptions options = Options(scratch_);
  options.deadline_s = 30;
  const RunResult run = harness::Run(options);
  EXPECT_FALSE(run.hung);
  EXPECT_EQ(run.exit_code, 1) << run.output << run.errors;
  EXPECT_NE(run.output.find("FEHLER beim \xC3\x96" "ffnen der Statistik-Datei"), std::string::npos)
      << run.output;
  EXPECT_EQ(Plot(), "");
}

// A FIFO as the plot file is fine (a spooler may read it): it gets the whole plot.
TEST_F(StatplotFaults, AFifoAsThePlotFileGetsThePlot) {
  ASSERT_EQ(mkfifo(scratch_.File("plot.plt").c_str(), 0600), 0);
  // Opened first without waiting, so the program's opening finds a reader. Before a writer
  // came, poll reports no hang-up; after the writer has gone, it does.
  const int reader = open(scratch_.File("plot.plt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::atomic<bool> program_ended{false};
  std::string received;
  std::thread drain([&] {
    char buffer[65536];
    for (;;) {
      pollfd fd{reader, POLLIN, 0};
      if (poll(&fd, 1, 100) == 0) {
        if (program_ended) break;  // it never opened the FIFO
        continue;
      }
      const ssize_t got = read(reader, buffer, sizeof buffer);
      if (got > 0) {
        received.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EAGAIN) {
        break;
      }
    }
  });
  const RunResult run = harness::Run(Options(scratch_));
  program_ended = true;
  drain.join();
  close(reader);
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  EXPECT_TRUE(received == *plot_) << received.size() << " bytes";
}

// A signal that ends the program while the console on a pipe still holds its lines: they are
// written out first. The plot file is a FIFO that no one reads after its first byte, so the
// program stands still in the plotting pass, its counting lines buffered, when the shell that
// started it sends the signal.
TEST_F(StatplotFaults, ASignalWritesOutWhatTheConsoleHolds) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(harness::SignalName(signal_number));
    std::remove(scratch_.File("plot.fifo").c_str());
    ASSERT_EQ(mkfifo(scratch_.File("plot.fifo").c_str(), 0600), 0);
    RunOptions options = Options(scratch_);
    options.argv = {"/bin/sh", "-c",
                    "\"$0\" plot.fifo & exec 3<plot.fifo && head -c 1 <&3 >/dev/null && kill -" +
                        std::to_string(signal_number) + " $! ; wait $!",
                    STATPLOT_BINARY};
    const RunResult run = harness::Run(options);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.exit_code, 128 + signal_number) << run.output << run.errors;
    EXPECT_NE(run.output.find("Nubi Unit"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Schrittweite = "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Auswertung l"), std::string::npos) << run.output;
    // Every count, and the percentage shown last complete: nothing written in place is lost.
    EXPECT_NE(run.output.find("hle...      2499\r\nSchrittweite"), std::string::npos);
    ASSERT_GE(run.output.size(), 2u);
    EXPECT_EQ(run.output.substr(run.output.size() - 2), "%\r");
  }
}

// The console's output goes away: the runtime error report goes to standard error instead.
TEST_F(StatplotFaults, AConsoleThatCannotBeWrittenEndsWithTheSystemsError) {
  struct Row {
    const char* name;
    Output output;
    int code;
  };
  for (const Row row : {Row{"closed", Output::kClosed, EBADF},
                        Row{"reader gone", Output::kBrokenPipe, EPIPE},
                        Row{"device full", Output::kFullDevice, 101}}) {
    SCOPED_TRACE(row.name);
    RunOptions options = Options(scratch_);
    options.output = row.output;
    const RunResult run = harness::Run(options);
    ExpectReport(run, row.code, "");
    EXPECT_FALSE(scratch_.Exists("plot.plt"));  // the first banner already failed
  }
}

// The reader of the console's pipe goes away in the middle of the run: the next write fails
// with EPIPE, and the plot file keeps only the buffers written out by then.
TEST_F(StatplotFaults, AConsoleReaderGoingAwayMidRunEndsWithEPIPE) {
  RunOptions options = Options(scratch_);
  options.hang_up_after = 4096;  // well before the progress lines of 2500 records are written
  const RunResult run = harness::Run(options);
  ExpectReport(run, EPIPE, "");
  const std::string plot = Plot();
  EXPECT_EQ(plot.size() % kBuffer, 0u);
  EXPECT_TRUE(plot == plot_->substr(0, plot.size()));
}

// A terminal that hangs up while the program runs: as the controlling terminal it sends
// SIGHUP, which ends the program the signal's way; otherwise the next write fails.
TEST_F(StatplotFaults, AHungUpTerminalEndsTheProgramWithoutAHang) {
  for (const bool controlling : {true, false}) {
    SCOPED_TRACE(controlling ? "controlling terminal" : "other terminal");
    RunOptions options = Options(scratch_);
    options.env.erase("FAULT_SKIP_SLEEP");  // the start-up pause keeps it running meanwhile
    options.output = Output::kTerminal;
    options.controlling_terminal = controlling;
    options.hang_up_after = 1;
    const RunResult run = harness::Run(options);
    EXPECT_FALSE(run.hung);
    if (controlling) {
      EXPECT_EQ(run.signal, SIGHUP) << run.exit_code << run.errors;
    } else {
      ExpectReport(run, EIO, "");
    }
  }
}

// Ctrl-C, SIGTERM and SIGHUP while the 12 March melody plays: the tone is switched off and
// the terminal is left as it was.
TEST_F(StatplotFaults, ASignalDuringTheMelodySilencesTheSpeakerAndRestoresTheTerminal) {
  REQUIRE_PRESENT(faults::HaveFaketime()
                      ? ""
                      : "Debian's faketime library is not installed (tools/deps.sh test)");
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(harness::SignalName(signal_number));
    RunOptions options = Options(scratch_);
    options.env = faults::FaultEnvironment(true);
    options.output = Output::kTerminal;
    const std::string speaker_log = scratch_.File("speaker.log");
    options.env["FAULT_SPEAKER_LOG"] = speaker_log;
    options.env["FAULT_SIGNAL"] = std::to_string(signal_number);
    options.env["FAULT_SIGNAL_AT_TONE"] = "3";
    const RunResult run = harness::Run(options);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.signal, signal_number) << "exit " << run.exit_code << "\n" << run.output;
    EXPECT_TRUE(run.terminal_restored);
    const std::string tones = scratch_.Exists("speaker.log") ? scratch_.Read("speaker.log") : "";
    EXPECT_GE(std::count(tones.begin(), tones.end(), '\n'), 3) << tones;
    EXPECT_TRUE(tones.size() >= 2 && tones.substr(tones.size() - 2) == "0\n")
        << "the last tone was not switched off:\n" << tones;
    EXPECT_FALSE(scratch_.Exists("plot.plt"));  // the melody plays before the main part
    scratch_.Write("speaker.log", "");
  }
}

}  // namespace
