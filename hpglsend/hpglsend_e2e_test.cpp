// The built hpglsend against the simulated plotter on a pseudo-terminal: statplot's plot of a
// 2,000-record log arrives exactly, the buffer never overflows, pauses, XOFF, silence, an
// unplugged device, Ctrl-C and --from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hpglsend/instruction_splitter.h"
#include "hpglsend/simulated_plotter.h"
#include "hpglsend/test_support.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"
#include "testing/terminal_screen.h"

namespace hpglsend {
namespace {

using harness::ScratchDirectory;

// hpglsend started as a shell starts it (default signal dispositions, nothing blocked), with
// its standard error read as it comes, through a pipe or a pseudo-terminal.
class RunningSender {
 public:
  /// With `input`, standard input is a pipe the test writes to (WriteInput) and keeps open.
  explicit RunningSender(const std::vector<std::string>& args, bool errors_on_terminal = false,
                         bool input = false) {
    int err_read = -1;
    int err_write = -1;
    if (errors_on_terminal) {
      // O_NOCTTY keeps this pseudo-terminal from becoming the test's controlling terminal.
      // O_CLOEXEC keeps both ends out of the child, which gets the writing side only as the copy
      // that the file actions put on descriptor 2.
      err_read = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      char name[128];
      if (err_read < 0 || grantpt(err_read) != 0 || unlockpt(err_read) != 0 ||
          ptsname_r(err_read, name, sizeof name) != 0) {
        // Without a terminal nothing is spawned: pid_ stays -1 and reader_ is not joinable, so the
        // destructor has nothing to kill or join.
        return;
      }
      err_write = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    } else {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) return;
      err_read = fds[0];
      err_write = fds[1];
    }
    std::vector<std::string> argv = {HPGLSEND_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    // argp holds pointers into the strings of argv, so argv must not change or go away before
    // posix_spawn returns. The extra place is for the null pointer that ends the list.
    std::vector<char*> argp;
    argp.reserve(argv.size() + 1);
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int in_fds[2] = {-1, -1};
    // The copy on descriptor 0 loses close-on-exec, while both pipe ends themselves keep it. The
    // child therefore holds no writing end of its own input, and it sees the end of the file only
    // when the destructor closes input_.
    if (input && pipe2(in_fds, O_CLOEXEC) == 0) {
      posix_spawn_file_actions_adddup2(&actions, in_fds[0], 0);
      input_ = in_fds[1];
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err_write, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // The signal mask and the default dispositions take effect only with these flags set.
    // Otherwise the child would inherit the blocked and ignored signals of the test run, and a
    // SIGINT sent to it might do nothing.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (posix_spawn(&pid_, argp[0], &actions, &attributes, argp.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent has to give up its copy of the writing side. While it is open, the reader's
    // read() would not report the end after the child has gone, and WaitExit would run into its
    // deadline.
    close(err_write);
    if (in_fds[0] >= 0) close(in_fds[0]);
    // The thread reads from the start, so the child does not block on a full pipe while the test
    // is busy elsewhere. It takes the lock after read() returns, so a read that waits for output
    // does not keep Errors or WaitForErrors out.
    reader_ = std::thread([this, err_read] {
      char buffer[4096];
      for (;;) {
        const ssize_t got = read(err_read, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        const std::lock_guard lock(mutex_);
        // The end shows as 0 on a pipe and as an error (EIO on Linux) on the pseudo-terminal, so
        // both leave the loop. Breaking out also releases this lock, which is taken again below.
        if (got <= 0) break;
        errors_.append(buffer, static_cast<std::size_t>(got));
        changed_.notify_all();
      }
      close(err_read);
      const std::lock_guard lock(mutex_);
      errors_closed_ = true;
      changed_.notify_all();
    });
  }

  // The order matters: the reader ends only when the child's standard error closes, so a child
  // still running must be killed before the join. A child that WaitExit has reaped is not
  // signalled, since its process id may belong to another process by then.
  ~RunningSender() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0 && !exit_code_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
  }

  RunningSender(const RunningSender&) = delete;
  RunningSender& operator=(const RunningSender&) = delete;

  // The wait also ends when standard error closes, so a sender that dies early fails the test at
  // once and not after the full deadline. The second search tells the two endings apart: true only
  // if the text is there.
  bool WaitForErrors(const std::string& text, int deadline_s = 60) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(deadline_s), [&] {
      return errors_.find(text) != std::string::npos || errors_closed_;
    }) && errors_.find(text) != std::string::npos;
  }

  void Signal(int signal_number) { kill(pid_, signal_number); }

  void WriteInput(std::string_view bytes) {
    ASSERT_EQ(write(input_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  /// The exit code, or nothing when the program did not end by the deadline (it is killed).
  std::optional<int> WaitExit(int deadline_s = 60) {
    {
      // The closing of standard error is taken as the sign that the program is ending; waitpid
      // then collects its status. On a timeout exit_code_ stays empty, which is what makes the
      // destructor kill the process.
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, std::chrono::seconds(deadline_s), [&] { return errors_closed_; });
      if (!errors_closed_) return std::nullopt;
    }
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    // Death by a signal is given as a shell gives it, 128 plus the signal number: SIGKILL (9)
    // becomes 137. A return of 130 can thus be the program's own exit code or a death by SIGINT
    // (2), so the tests that expect it also look at the messages.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exit_code_;
  }

  std::string Errors() {
    const std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::optional<int> exit_code_;
  std::thread reader_;
  // Guards errors_ and errors_closed_, the two members that the reader thread shares with the
  // test. The others belong to the test's thread and are used without it.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string errors_;
  bool errors_closed_ = false;
};

PlotterModelOptions Plotter(bool xon_xoff = false) {
  PlotterModelOptions options;
  // The bound of 1024 for max_fill in the tests below is this size; change them together.
  options.buffer_bytes = 1024;
  options.drain_bytes_per_s = 100000;  // a fast plotter, so the tests are quick
  options.xon_xoff = xon_xoff;
  return options;
}

// statplot's plot of a generated log of `records` records.
std::string StatplotPlot(const ScratchDirectory& dir, int records) {
  const std::string make = std::string("python3 ") + MAKE_SAMPLE_LOG + " --records " +
                           std::to_string(records) + " --output " + dir.File("statistk.vdo");
  if (std::system(make.c_str()) != 0) {
    // A function that returns a value cannot use ASSERT, so the failure is recorded and an empty
    // plot returned. The size check in SetUp then fails, and the test body is not run.
    ADD_FAILURE() << "python3 is needed to write the log: " << make;
    return {};
  }
  const harness::RunResult run =
      harness::RunProgram({STATPLOT_BINARY, "plot.plt"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  return dir.Read("plot.plt");
}

class HpglsendEndToEnd : public ::testing::Test {
 protected:
  // A pseudo-terminal has no wire: when the sender has ended, its last bytes and its settings
  // put back may still be on their way to the simulator. Waits for the whole plot to arrive
  // and the XON/XOFF handshake to be off again (or the deadline), then reports.
  SimulatorReport AfterTheWholePlot(SimulatedPlotter& plotter, std::size_t extra_bytes = 0) {
    const std::size_t expected = plot_.size() + extra_bytes;
    // The result of the wait is not checked: after a timeout the report holds what did arrive, and
    // the caller's comparison with plot_ shows the loss. The size is compared with >= so that
    // surplus bytes end the wait too and are caught by that same comparison.
    plotter.WaitUntil(
        [&](const SimulatorReport& r) { return r.data.size() >= expected && !r.xon_xoff_on; },
        30);
    return plotter.Report();
  }

  void SetUp() override {
    plot_ = StatplotPlot(dir_, 2000);
    // The tests interrupt the sender after 4,000 or 50,000 bytes have arrived. With more than
    // 100,000 in the plot, plenty is left to send at that moment.
    ASSERT_GT(plot_.size(), 100000u);
  }
  ScratchDirectory dir_;
  std::string plot_;
};

TEST_F(HpglsendEndToEnd, StatplotsPlotArrivesExactlyInQueryAndXonXoffMode) {
  for (const bool xon_xoff : {false, true}) {
    SCOPED_TRACE(xon_xoff ? "xonxoff" : "query");
    SimulatedPlotter plotter(Plotter(xon_xoff));
    ASSERT_FALSE(plotter.DevicePath().empty());
    RunningSender sender({plotter.DevicePath(), xon_xoff ? "--flow=xonxoff" : "--flow=query",
                          "--baud=19200", dir_.File("plot.plt")});
    EXPECT_EQ(sender.WaitExit(120), 0) << sender.Errors();
    const SimulatorReport report = AfterTheWholePlot(plotter);
    // Compared inside EXPECT_TRUE so that a difference prints two sizes and not two plots of over
    // 100,000 bytes each.
    EXPECT_TRUE(report.data == plot_) << "arrived " << report.data.size() << " of "
                                      << plot_.size() << " bytes";
    EXPECT_EQ(report.overflow_bytes, 0u);
    if (xon_xoff) {
      // At least one XOFF must have been sent, or the run would say nothing about how the sender
      // obeys it.
      EXPECT_GT(report.xoff_count, 0);
      EXPECT_EQ(report.starts_without_xon, 0);
      EXPECT_TRUE(report.xon_xoff_was_on);
      EXPECT_FALSE(report.xon_xoff_on);
    } else {
      // Both bounds count: the fill must stay within the 1,024-byte buffer, yet pass half of it,
      // so a sender that trickles out small pieces and waits for each to drain fails here.
      EXPECT_LE(report.max_fill, 1024u);
      EXPECT_GT(report.max_fill, 512u);
    }
    EXPECT_TRUE(plotter.SettingsAsAtStart());
    // Not a terminal: one line per page, nothing else.
    EXPECT_NE(sender.Errors().find("hpglsend: page 1 sent: instructions 1 to "),
              std::string::npos)
        << sender.Errors();
  }
}

TEST_F(HpglsendEndToEnd, WaitsWhileThePaperLeverIsUpAndKeepsASecondSenderOut) {
  SimulatedPlotter plotter(Plotter());
  RunningSender sender({plotter.DevicePath(), dir_.File("plot.plt")});
  ASSERT_TRUE(plotter.WaitUntil([](const SimulatorReport& r) { return r.data.size() > 4000; }));
  plotter.SetPaperLever(true);
  ASSERT_TRUE(sender.WaitForErrors("hpglsend: paused: paper lever raised")) << sender.Errors();
  // The second sender starts while the first is paused with most of the plot unsent, so the device
  // is certainly still held when it tries.
  RunningSender second({plotter.DevicePath(), dir_.File("plot.plt")});
  EXPECT_EQ(second.WaitExit(), 1);
  EXPECT_NE(second.Errors().find("in use"), std::string::npos) << second.Errors();
  plotter.SetPaperLever(false);
  EXPECT_EQ(sender.WaitExit(), 0) << sender.Errors();
  EXPECT_NE(sender.Errors().find("hpglsend: going on"), std::string::npos) << sender.Errors();
  const SimulatorReport report = AfterTheWholePlot(plotter);
  EXPECT_TRUE(report.data == plot_);
  EXPECT_EQ(report.overflow_bytes, 0u);
  EXPECT_LE(report.max_fill, 1024u);
}

TEST_F(HpglsendEndToEnd, SigtermThenCtrlCStopsAtOnce) {
  SimulatedPlotter plotter(Plotter(true));
  RunningSender sender({plotter.DevicePath(), "--flow=xonxoff", dir_.File("plot.plt")});
  ASSERT_TRUE(plotter.WaitUntil([](const SimulatorReport& r) { return r.data.size() > 4000; }));
  plotter.HoldXoff();
  ASSERT_TRUE(plotter.WaitUntil([](const SimulatorReport& r) { return r.stopped; }));
  // The held line lets neither the instruction nor the pen-up go. SIGTERM asks as Ctrl-C does.
  sender.Signal(SIGTERM);
  // The message shows that the first signal has been dealt with. Without this wait SIGINT could
  // arrive before that, and the test would not show a second request cutting the first one short.
  ASSERT_TRUE(sender.WaitForErrors("Ctrl-C again stops at once")) << sender.Errors();
  sender.Signal(SIGINT);
  // 130 is 128 + 2 for SIGINT. Had SIGTERM (15) simply killed the program, WaitExit would return
  // 143.
  EXPECT_EQ(sender.WaitExit(), 130) << sender.Errors();
  EXPECT_NE(sender.Errors().find("stopped at once"), std::string::npos) << sender.Errors();
  EXPECT_TRUE(plotter.SettingsAsAtStart());
}

TEST_F(HpglsendEndToEnd, TheLineIsQuietWhileXoffHolds) {
  SimulatedPlotter plotter(Plotter(true));
  RunningSender sender({plotter.DevicePath(), "--flow=xonxoff", dir_.File("plot.plt")});
  ASSERT_TRUE(plotter.WaitUntil([](const SimulatorReport& r) { return r.data.size() > 4000; }));
  plotter.HoldXoff();
  ASSERT_TRUE(plotter.WaitUntil([](const SimulatorReport& r) { return r.stopped; }))
      << "the sender's side never stopped on XOFF";
  ASSERT_TRUE(sender.WaitForErrors("paused: the plotter holds the line (XOFF)"))
      << sender.Errors();
  // Taken before ReleaseXoff, so the counts cover the held time and nothing sent after it.
  const SimulatorReport held = plotter.Report();
  EXPECT_EQ(held.starts_without_xon, 0);
  // What the terminal's buffers held when the XOFF took effect is allowed; a sender that
  // kept writing would have sent far more in the two seconds before its message.
  EXPECT_LE(held.most_bytes_after_stop, 16384u);
  plotter.ReleaseXoff();
  EXPECT_EQ(sender.WaitExit(), 0) << sender.Errors();
  EXPECT_TRUE(AfterTheWholePlot(plotter).data == plot_);
}

TEST_F(HpglsendEndToEnd, APlotterThatDoesNotAnswerIsAnErrorWithinSeconds) {
  SimulatedPlotter plotter(Plotter());
  plotter.StopAnswering();
  const auto start = std::chrono::steady_clock::now();
  // 4800 differs from the default of 9600, so the message has to name the speed in use to pass.
  RunningSender sender({plotter.DevicePath(), "--baud=4800", dir_.File("plot.plt")});
  // This deadline is longer than the 15 seconds allowed below, so a sender that gives up late
  // still yields its exit code and fails on the time alone.
  EXPECT_EQ(sender.WaitExit(30), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  const std::string errors = sender.Errors();
  EXPECT_NE(errors.find("the plotter on " + plotter.DevicePath() + " does not answer"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("4800 baud"), std::string::npos) << errors;
  EXPECT_NE(errors.find("cable"), std::string::npos) << errors;
  EXPECT_TRUE(plotter.SettingsAsAtStart());
}

TEST_F(HpglsendEndToEnd, AVanishedDeviceIsAnErrorNamingTheBytePosition) {
  SimulatedPlotter plotter(Plotter());
  RunningSender sender({plotter.DevicePath(), dir_.File("plot.plt")});
  ASSERT_TRUE(plotter.WaitUntil([](const SimulatorReport& r) { return r.data.size() > 4000; }));
  plotter.Vanish();
  EXPECT_EQ(sender.WaitExit(), 1);
  const std::string errors = sender.Errors();
  EXPECT_TRUE(ContainsPattern(errors, "the device is gone (*) at byte # of the plot, in "
                                      "instruction #"))
      << errors;
  EXPECT_NE(errors.find("--from="), std::string::npos) << errors;
}

// Ctrl-C ends after a whole instruction with the pen lifted; --from goes on from there, and
// the two runs draw what one uninterrupted run draws.
TEST_F(HpglsendEndToEnd, CtrlCStopsAfterAWholeInstructionAndFromResumes) {
  std::string first_part;
  std::string from;
  {
    SimulatedPlotter plotter(Plotter());
    RunningSender sender({plotter.DevicePath(), dir_.File("plot.plt")});
    // Less than half of the plot has to arrive before the signal, so the stop falls well inside
    // it.
    ASSERT_TRUE(plotter.WaitUntil([](const SimulatorReport& r) { return r.data.size() > 50000; }));
    sender.Signal(SIGINT);
    EXPECT_EQ(sender.WaitExit(), 130) << sender.Errors();
    const std::string errors = sender.Errors();
    ASSERT_GT(NumberAfter(errors, "--from="), 1) << errors;
    from = std::to_string(NumberAfter(errors, "--from="));
    // The sender may have ended while its last bytes are still on their way, so the closing pen-up
    // is waited for before the data is copied.
    plotter.WaitUntil([](const SimulatorReport& r) { return r.data.ends_with("PU;"); }, 30);
    first_part = plotter.Report().data;
    EXPECT_TRUE(plotter.SettingsAsAtStart());
  }
  ASSERT_TRUE(first_part.ends_with("PU;"));
  // The last three bytes are the PU; that the sender added. What comes before them must be an
  // unchanged beginning of the plot.
  const std::string sent = first_part.substr(0, first_part.size() - 3);
  ASSERT_LT(sent.size(), plot_.size());
  EXPECT_EQ(plot_.substr(0, sent.size()), sent);
  // The sent part is whole instructions: the instruction --from names starts right after it.
  std::size_t count = 0;
  std::size_t end = 0;
  InstructionSplitter splitter;
  // Adds up instruction lengths until they reach the length sent. If the stop had cut an
  // instruction in two, end would jump past sent.size() and the check below would fail. For a sent
  // part "IN;SP1;" of 7 bytes, end goes 3, 7 and stops with count 2, so --from must be 3.
  const auto take = [&](const Instruction& in) {
    ++count;
    end += in.text.size();
    return end < sent.size();
  };
  splitter.Feed(plot_, take);
  EXPECT_EQ(end, sent.size());
  EXPECT_EQ(std::to_string(count + 1), from);

  SimulatedPlotter plotter(Plotter());
  RunningSender sender({plotter.DevicePath(), "--from=" + from, dir_.File("plot.plt")});
  EXPECT_EQ(sender.WaitExit(), 0) << sender.Errors();
  // The drawings are joined, not the bytes, because the first run carries an added PU; that the
  // plot does not have at that place.
  std::vector<std::string> drawn = Drawing(first_part);
  const std::vector<std::string> rest = Drawing(plotter.Report().data);
  drawn.insert(drawn.end(), rest.begin(), rest.end());
  EXPECT_TRUE(drawn == Drawing(plot_)) << drawn.size() << " strokes and labels, not "
                                       << Drawing(plot_).size();
}

// Standard input that waits for more of the plot: Ctrl-C stops there, after what was whole.
TEST(HpglsendStandardInput, CtrlCWhileWaitingForThePlotStopsAfterTheWholeInstructions) {
  PlotterModelOptions options;
  options.drain_bytes_per_s = 100000;
  SimulatedPlotter plotter(options);
  // The input pipe stays open for the whole test. An end of file would complete the last
  // instruction, and there would be no waiting for Ctrl-C to interrupt.
  RunningSender sender({plotter.DevicePath(), "-"}, false, true);
  sender.WriteInput("IN;SP1;PA0,0;PD;PA10,10;");  // the last one is whole once more comes
  // 16 bytes are the four whole instructions: IN; (3), SP1; (4), PA0,0; (6) and PD; (3). PA10,10;
  // is held back because no byte of a following instruction has come.
  ASSERT_TRUE(plotter.WaitUntil([](const SimulatorReport& r) { return r.data.size() >= 16; }));
  sender.Signal(SIGINT);
  EXPECT_EQ(sender.WaitExit(), 130) << sender.Errors();
  // The fifth instruction is the first one not sent. The space after the 5 keeps a number such as
  // 50 from matching.
  EXPECT_NE(sender.Errors().find("--from=5 "), std::string::npos) << sender.Errors();
  plotter.WaitUntil([](const SimulatorReport& r) { return r.data.ends_with("PU;"); }, 30);
  EXPECT_EQ(plotter.Report().data, "IN;SP1;PA0,0;PD;PU;");
}

TEST_F(HpglsendEndToEnd, OnATerminalTheProgressLineShowsBytesShareRateTimeLeftAndPlace) {
  SimulatedPlotter plotter(Plotter());
  RunningSender sender({plotter.DevicePath(), dir_.File("plot.plt")}, true);
  EXPECT_EQ(sender.WaitExit(), 0) << sender.Errors();
  const std::string errors = sender.Errors();
  EXPECT_TRUE(ContainsPattern(errors, "of # bytes (# %), # B/s, #:# left, instruction #, page #"))
      << errors;
  const std::vector<std::string> rows = harness::RenderOnTerminal(errors, 24, 200);
  // Rendering applies the control characters, so what is left is the line as a user sees it at the
  // end. The 200 columns leave room for it without wrapping.
  ASSERT_FALSE(rows.empty());
  const std::string& last = rows.back();
  EXPECT_TRUE(ContainsPattern(last, "plot.plt: # of # bytes (100 %), # B/s, instruction #, page #"))
      << last;
  // The first number of the final line must be the exact plot size, where the pattern above would
  // take any count.
  EXPECT_EQ(NumberAfter(last, "plot.plt: "), static_cast<long>(plot_.size())) << last;
}

TEST(HpglsendCommandLine, UsageHelpAndVersion) {
  ScratchDirectory dir;
  // An existing plot leaves the device as the only thing wrong in the last case. With missing.plt
  // both are wrong, and the expected text is the one about the plot file, so the files must be
  // opened before the device is looked at.
  dir.Write("p.plt", "IN;");
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string_view errors;
  } kCases[] = {
      {{}, 2, "a DEVICE and a PLOTFILE are needed"},
      {{"/dev/ttyS0"}, 2, "a PLOTFILE is needed"},
      {{"--baud=12345", "/dev/ttyS0", "p"}, 2, "not a speed"},
      {{"--flow=magic", "/dev/ttyS0", "p"}, 2, "query, xonxoff, rtscts or none"},
      {{"--help"}, 0, ""},
      {{"--version"}, 0, ""},
      {{"/dev/null", dir.File("missing.plt")}, 1, "cannot open"},
      {{"/dev/null", dir.File("p.plt")}, 1, "/dev/null: not a serial device"},
  };
  for (const auto& c : kCases) {
    RunningSender sender(c.args);
    EXPECT_EQ(sender.WaitExit(), c.exit_code);
    EXPECT_NE(sender.Errors().find(c.errors), std::string::npos) << sender.Errors();
  }
}

}  // namespace
}  // namespace hpglsend
