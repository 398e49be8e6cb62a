// The built portmon program: bad port choices, the monitor in tmux, the trace window under
// Xvfb checked pixel by pixel from a screenshot, and the graphics error path without a
// display. A test whose tool is missing fails under CI=true, naming the tool, and is skipped
// elsewhere (testing/tools.h).
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/display.h"
#include "testing/scratch_directory.h"
#include "testing/shell.h"
#include "testing/tmux.h"
#include "testing/tools.h"

namespace {

using harness::Eventually;
using harness::Quote;
using harness::ReadFile;
using harness::Screenshot;
using harness::ScratchDirectory;
using harness::Shell;
using harness::Tmux;
using harness::VirtualDisplay;
using Result = harness::ShellResult;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The trace window's title, its legend.
const std::string kTitle =
    "portmon: axis 1 magenta (buttons 3/4 change it), 2 green, 3 cyan, 4 red; any key ends";

const std::string kRule = [] {
  std::string rule;
  for (int i = 0; i < 63; ++i) rule += "─";
  return rule;
}();

// The program, its exit code written to a file when it ends, and a shell kept open after it.
std::string Program(const ScratchDirectory& files, const std::string& environment,
                    const std::string& arguments) {
  return "env " + environment + " " + PORTMON_BINARY + " " + arguments + "; echo $? > " +
         Quote(files.File("exit_code")) + "; sleep 600";
}

int ExitCode(const ScratchDirectory& files) {
  int code = -1;
  Eventually([&] {
    std::ifstream in(files.File("exit_code"));
    return static_cast<bool>(in >> code);
  });
  return code;
}

TEST(PortmonEndToEnd, ABadPortChoiceEndsWithTwoBeforeTheBanners) {
  ScratchDirectory files;
  const std::string broken = files.Write("broken.sim", "# header\n0 100 100 100 100 0000\n5 1 2\n");
  // A field that would write the clipboard and clear the screen if it reached the terminal.
  const std::string hostile =
      files.Write("hostile.sim", "0 100 \x1b]52;c;aGk=\x07\x1b[2J 100 100 0000\n");
  const std::string fifo = files.File("fifo.sim");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct { std::string arguments, environment, message; } kCases[] = {
      {"--port=joystick", "", "portmon: unknown port 'joystick'; choose a backend with --port=ADAPTER"},
      {"", "PORTMON_PORT=sim:", "portmon: unknown port 'sim:'"},
      {"--port=sim:" + files.File("missing.sim"), "",
       "portmon: sim: " + files.File("missing.sim") + ": No such file or directory"},
      {"--port=sim:" + broken, "", "portmon: sim: " + broken + ": line 3: expected 6 fields"},
      {"--port=sim:" + hostile, "",
       "portmon: sim: " + hostile + ": line 1: axis value '\\x1b]52;c;aGk=\\x07\\x1b[2J'"},
      {"--port=sim:" + fifo, "", "portmon: sim: " + fifo + ": not a regular file"},
      {"--port=evdev:/nonexistent/event9", "", "portmon: evdev: /nonexistent/event9: No such file"},
      {"--port=bogus", "PORTMON_PORT=none", "portmon: unknown port 'bogus'"},  // the option wins
      {"--port joystick", "", "portmon: unknown port 'joystick'"},  // the value may follow apart
      {"--frobnicate", "", "portmon: unknown argument '--frobnicate'"},
      {"\"$(printf -- '--x\\033[2J')\"", "", "portmon: unknown argument '--x\\x1b[2J'"},
      {"-x", "", "portmon: unknown argument '-x'"},
      {"--port=none extra", "", "portmon: unknown argument 'extra'"},
      {"--port", "", "portmon: --port needs an ADAPTER"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arguments + " " + c.environment);
    const Result run =
        Shell("env " + c.environment + " " + PORTMON_BINARY + " " + c.arguments + " </dev/null");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.output.rfind(c.message, 0), 0u) << run.output;
    EXPECT_EQ(run.output.find("Nubi-Lib"), std::string::npos) << run.output;
    EXPECT_EQ(Lines(run.output).size(), 1u) << run.output;
  }
}

TEST(PortmonEndToEnd, HelpNamesTheOptionTheVariableAndEveryBackend) {
  const Result run = Shell(std::string(PORTMON_BINARY) + " --help");
  EXPECT_EQ(run.exit_code, 0);
  for (const char* word : {"--port=ADAPTER", "PORTMON_PORT", "direct", "evdev:DEVICE", "sim:FILE", "none",
                           "--version"}) {
    EXPECT_NE(run.output.find(word), std::string::npos) << word;
  }
}

TEST(PortmonEndToEnd, VersionPrintsOneLineAndStartsNothing) {
  const Result run = Shell(std::string(PORTMON_BINARY) + " --version </dev/null");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "portmon " PORTMON_VERSION "\n");
}

TEST(PortmonEndToEnd, TheMonitorShowsItsRowsAndAKeyLeadsToTheGraphicsErrorWithoutADisplay) {
  REQUIRE_TOOLS("tmux");
  ScratchDirectory files;
  // From 0 ms: fixed axes, nothing pressed; from 1500 ms: button 2 held, axis 3 unplugged.
  const std::string scenario = files.Write(
      "monitor.sim", "0 300 1234 7 579 0000\n1500 300 1234 open 579 0100\n");
  Tmux tmux(Program(files, "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
                    "--port=sim:" + scenario));
  ASSERT_TRUE(tmux.ScreenHas("TRUE")) << tmux.Screen();
  std::vector<std::string> rows = Lines(tmux.Screen());
  rows.resize(8);
  EXPECT_EQ(rows, (std::vector<std::string>{
                      kRule,
                      "Joy1 :  300 │   Joy2 : 1234 │   Joy3 :  450 │   Joy4 :  579",
                      kRule,
                      std::string(23, ' ') + "FALSE",
                      std::string(17, ' ') + "TRUE" + std::string(7, ' ') + "FALSE",
                      std::string(23, ' ') + "FALSE",
                      kRule,
                      "",
                  }));
  tmux.Keys("Space");
  ASSERT_TRUE(tmux.ScreenHas("Program aborted...")) << tmux.Screen();
  rows = Lines(tmux.Screen());
  ASSERT_GE(rows.size(), 10u);
  EXPECT_EQ(rows[0], kRule) << "the monitor screen stays above the error";
  EXPECT_EQ(rows[7], "Graphics error:");
  EXPECT_EQ(rows[8], "No display for the graphics window (DISPLAY and WAYLAND_DISPLAY are not set)");
  EXPECT_EQ(rows[9], "Program aborted...");
  tmux.Keys("x");
  EXPECT_EQ(ExitCode(files), 1);
}

TEST(PortmonEndToEnd, CtrlCDuringTheMonitorPutsTheTerminalBackAsItWas) {
  REQUIRE_TOOLS("tmux");
  ScratchDirectory files;
  const std::string scenario = files.Write("still.sim", "0 100 100 100 100 0000\n");
  const std::string before = Quote(files.File("before"));
  const std::string after = Quote(files.File("after"));
  // The shell ignores Ctrl-C so that it lives on to read the settings afterwards.
  Tmux tmux("trap '' INT; stty -g > " + before + "; env -u DISPLAY " + PORTMON_BINARY + " --port=sim:" +
            scenario + "; stty -g > " + after + "; sleep 600");
  ASSERT_TRUE(tmux.ScreenHas("Joy1")) << tmux.Screen();
  tmux.Keys("C-c");
  std::string settings_after;
  ASSERT_TRUE(Eventually([&] {
    std::ifstream in(files.File("after"));
    return static_cast<bool>(std::getline(in, settings_after));
  }));
  std::string settings_before;
  std::getline(std::ifstream(files.File("before")), settings_before);
  EXPECT_EQ(settings_after, settings_before);
}

// Ctrl-Z at the monitor, then fg in an interactive shell: the shell gets the terminal as it
// was, and portmon gets raw mode back, so one key without Enter ends the monitor.
TEST(PortmonEndToEnd, CtrlZThenFgPutsRawModeBackAndShowsTheScreenAgain) {
  REQUIRE_TOOLS("tmux");
  REQUIRE_TOOLS("bash");
  ScratchDirectory files;
  const std::string scenario = files.Write("still.sim", "0 100 100 100 100 0000\n");
  Tmux tmux("env -i TERM=screen PS1='$ ' bash --norc --noprofile -i");
  ASSERT_TRUE(tmux.ScreenHas("$")) << tmux.Screen();
  tmux.Keys(Quote("stty -g > " + Quote(files.File("before")) + "; env -u DISPLAY " +
                  PORTMON_BINARY + " --port=sim:" + scenario) +
            " Enter");
  ASSERT_TRUE(tmux.ScreenHas("Joy1")) << tmux.Screen();
  tmux.Keys("C-z");
  ASSERT_TRUE(tmux.ScreenHas("Stopped")) << tmux.Screen();
  tmux.Keys(Quote("stty -g > " + Quote(files.File("stopped")) + "; fg") + " Enter");
  std::string before, stopped;
  ASSERT_TRUE(Eventually([&] {
    std::ifstream in(files.File("stopped"));
    return std::getline(in, stopped) && in.good();  // the whole line, with its end
  })) << tmux.Screen();
  std::getline(std::ifstream(files.File("before")), before);
  EXPECT_EQ(stopped, before) << "the shell got the terminal in portmon's raw mode";
  // The screen is drawn again from the top, without the shell's lines: until then the
  // monitor's old rows stand above them.
  ASSERT_TRUE(Eventually([&] {
    const std::string screen = tmux.Screen();
    const std::vector<std::string> rows = Lines(screen);
    return rows.size() > 1 && rows[0] == kRule && rows[1].rfind("Joy1", 0) == 0 &&
           screen.find("Stopped") == std::string::npos;
  })) << tmux.Screen();
  tmux.Keys("x");  // no Enter: only raw mode delivers it
  ASSERT_TRUE(tmux.ScreenHas("Program aborted...")) << tmux.Screen();
  tmux.Keys("y");
  ASSERT_TRUE(tmux.ScreenHas("\n$")) << tmux.Screen();
  tmux.Keys(Quote("echo \"exit=$?\"") + " Enter");  // fg's status is the job's
  ASSERT_TRUE(tmux.ScreenHas("exit=1")) << tmux.Screen();
}

std::string Joined(const std::vector<std::vector<std::string>>& screens) {
  std::string text;
  for (const auto& screen : screens) {
    for (const std::string& row : screen) text += row + "\n";
    text += "--\n";
  }
  return text;
}

// The monitor screens a run shows, each once, in order: polled until `last` is among them.
std::vector<std::vector<std::string>> MonitorScreens(const Tmux& tmux, const std::string& last) {
  std::vector<std::vector<std::string>> screens;
  Eventually([&] {
    std::vector<std::string> rows = Lines(tmux.Screen());
    if (rows.size() < 7 || rows[0] != kRule || rows[1].rfind("Joy1", 0) != 0) return false;
    rows.resize(7);
    if (screens.empty() || screens.back() != rows) screens.push_back(rows);
    return rows[1] == last;
  });
  return screens;
}

// The monitor screen of one adapter state: the axis row and the buttons as the cross shows
// them (top, left, right, bottom).
std::vector<std::string> MonitorScreen(const std::string& axes, const char* top, const char* left,
                                       const char* right, const char* bottom) {
  return {kRule, axes, kRule, std::string(23, ' ') + top,
          std::string(17, ' ') + left + std::string(7, ' ') + right, std::string(23, ' ') + bottom,
          kRule};
}

std::vector<long> AxisValues(const std::string& row) {
  std::vector<long> values;
  for (std::size_t at = row.find(": "); at != std::string::npos; at = row.find(": ", at + 2)) {
    values.push_back(std::strtol(row.c_str() + at + 2, nullptr, 10));
  }
  return values;
}

// An adapter state as the monitor shows it, and the least and the most each axis reads in it
// (the values of a comma list).
struct AdapterState {
  std::vector<std::string> screen;
  std::array<long, 4> least, most;
};

// A screen made while the adapter changed from `before` to `after`: the refresh read some
// inputs before the change and some after it, or a list in another order. Each row is that
// of either state, but for the axis row, where an axis shows the filter's mean of two
// readings (a value between them) or 450 (neither reading near it).
bool IsBetween(const std::vector<std::string>& screen, const AdapterState& before,
               const AdapterState& after) {
  for (std::size_t row = 0; row < screen.size(); ++row) {
    if (screen[row] == before.screen[row] || screen[row] == after.screen[row]) continue;
    if (row != 1) return false;
    const std::vector<long> shown = AxisValues(screen[row]);
    if (shown.size() != 4) return false;
    for (std::size_t axis = 0; axis < 4; ++axis) {
      const bool mean = shown[axis] >= std::min(before.least[axis], after.least[axis]) &&
                        shown[axis] <= std::max(before.most[axis], after.most[axis]);
      if (!mean && shown[axis] != 450) return false;
    }
  }
  return true;
}

// The screens of a run show `states` in order, each once; between two of them may stand
// screens made while the adapter changed, which a busy machine makes more likely.
void ExpectStatesInOrder(const std::vector<std::vector<std::string>>& screens,
                         const std::vector<AdapterState>& states) {
  std::size_t state = 0;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    if (state < states.size() && screens[i] == states[state].screen) {
      ++state;
    } else {
      ASSERT_TRUE(state > 0 && state < states.size() &&
                  IsBetween(screens[i], states[state - 1], states[state]))
          << "screen " << i + 1 << " is no state and none between two\n" << Joined(screens);
    }
  }
  EXPECT_EQ(state, states.size()) << Joined(screens);
}

// A session recorded with --record and played back with --port=sim: the same states in the
// same order.
TEST(PortmonEndToEnd, ARecordedSessionPlaysBackWithTheSameScreens) {
  REQUIRE_TOOLS("tmux");
  ScratchDirectory files;
  // The banners take 2 s (longer on a busy machine, while the scenario's clock runs); then
  // three states, the first shown for 2 s, the others 1.5 s apart, the last with an axis list.
  const std::string scenario = files.Write(
      "session.sim", "0 300 250 open 120 0000\n4000 310 260 200 130 0100\n"
                     "5500 320,330 270 210 140 1001\n");
  const std::string last = "Joy1 :  325 │   Joy2 :  270 │   Joy3 :  210 │   Joy4 :  140";
  const std::vector<AdapterState> states = {
      {MonitorScreen("Joy1 :  300 │   Joy2 :  250 │   Joy3 :  450 │   Joy4 :  120", "FALSE",
                     "FALSE", "FALSE", "FALSE"),
       {300, 250, 450, 120}, {300, 250, 450, 120}},
      {MonitorScreen("Joy1 :  310 │   Joy2 :  260 │   Joy3 :  200 │   Joy4 :  130", "FALSE",
                     "TRUE", "FALSE", "FALSE"),
       {310, 260, 200, 130}, {310, 260, 200, 130}},
      {MonitorScreen(last, "FALSE", "FALSE", "TRUE", "TRUE"), {320, 270, 210, 140},
       {330, 270, 210, 140}},
  };
  const std::string recording = files.File("recording.sim");
  {
    Tmux tmux(Program(files, "-u DISPLAY -u WAYLAND_DISPLAY",
                      "--port=sim:" + scenario + " --record=" + Quote(recording)));
    const std::vector<std::vector<std::string>> recorded = MonitorScreens(tmux, last);
    tmux.Keys("Space");
    ASSERT_TRUE(tmux.ScreenHas("Program aborted...")) << tmux.Screen();
    tmux.Keys("x");
    ASSERT_EQ(ExitCode(files), 1);
    SCOPED_TRACE("recorded");
    ExpectStatesInOrder(recorded, states);
    if (HasFailure()) return;
  }
  std::remove(files.File("exit_code").c_str());
  Tmux tmux(Program(files, "-u DISPLAY -u WAYLAND_DISPLAY", "--port=sim:" + recording));
  const std::vector<std::vector<std::string>> replayed = MonitorScreens(tmux, last);
  {
    SCOPED_TRACE("replayed from\n" + ReadFile(recording));
    ExpectStatesInOrder(replayed, states);
  }
  tmux.Keys("Space");
  ASSERT_TRUE(tmux.ScreenHas("Program aborted...")) << tmux.Screen();
  tmux.Keys("x");
  EXPECT_EQ(ExitCode(files), 1);
}

// A gamepad plugged in after the start, pulled, and plugged in again: the fault library's
// emulated devices in a folder that stands for /dev/input.
TEST(PortmonEndToEnd, AGamepadPluggedInLateOrAgainIsTakenWithinASecond) {
  REQUIRE_TOOLS("tmux");
  ScratchDirectory files;
  const std::string input = files.File("input");
  ASSERT_EQ(mkdir(input.c_str(), 0700), 0);
  input_event event{};
  event.type = EV_ABS;
  event.code = ABS_X;
  event.value = 0;  // the stick to the left: axis 1 reads 100
  const std::string stick_left(reinterpret_cast<const char*>(&event), sizeof event);
  Tmux tmux(Program(files,
                    "-u DISPLAY -u WAYLAND_DISPLAY LD_PRELOAD=" + std::string(FAULT_SHIM) +
                        " FAULT_INPUT_DIR=" + Quote(input) +
                        " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0",
                    "--port=evdev"));
  const std::string nothing = "Joy1 :  450 │   Joy2 :  450";
  const std::string pad = "Joy1 :  100 │   Joy2 :  340";
  ASSERT_TRUE(tmux.ScreenHas(nothing)) << tmux.Screen();
  for (int plugged = 0; plugged < 2; ++plugged) {
    SCOPED_TRACE(plugged == 0 ? "plugged in late" : "plugged in again");
    files.Write("input/event0", stick_left);
    const auto plugged_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(tmux.ScreenHas(pad)) << tmux.Screen();
    // A rescan every half second, a refresh every third of one; the screen shows it later.
    EXPECT_LT(std::chrono::steady_clock::now() - plugged_at, std::chrono::seconds(3));
    std::remove(files.File("input/event0").c_str());
    ASSERT_TRUE(tmux.ScreenHas(nothing)) << tmux.Screen();
  }
  tmux.Keys("Space");
  ASSERT_TRUE(tmux.ScreenHas("Program aborted...")) << tmux.Screen();
  tmux.Keys("x");
  EXPECT_EQ(ExitCode(files), 1);
}

TEST(PortmonEndToEnd, AHangUpDuringTheMonitorEndsTheProgram) {
  REQUIRE_TOOLS("tmux");
  ScratchDirectory files;
  const std::string scenario = files.Write("still.sim", "0 100 100 100 100 0000\n");
  std::string pid;
  {
    // exec: the pane's process is portmon itself.
    Tmux tmux("echo $$ > " + Quote(files.File("pid")) + "; exec env -u DISPLAY " +
              PORTMON_BINARY + " --port=sim:" + scenario);
    ASSERT_TRUE(tmux.ScreenHas("Joy1")) << tmux.Screen();
    std::ifstream(files.File("pid")) >> pid;
  }  // the server goes, and with it the terminal: a hang-up
  ASSERT_FALSE(pid.empty());
  EXPECT_TRUE(Eventually([&] { return Shell("kill -0 " + pid).exit_code != 0; }))
      << "portmon still runs after the hang-up";
}

class PortmonWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOLS("tmux", "Xvfb", "xwd", "xwininfo");
    display_ = std::make_unique<VirtualDisplay>(1400, 1000);
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
  }

  // Starts portmon on the display with a scenario, ends the monitor with a key, and waits
  // until the trace window shows at least six columns.
  void StartTrace(const std::string& scenario_text) {
    const std::string scenario = files_.Write("trace.sim", scenario_text);
    // The display libraries that SDL loads and unloads at run time keep a few allocations to
    // the end; a sanitized build is not to count those as the program's leaks.
    tmux_ = std::make_unique<Tmux>(Program(
        files_, "DISPLAY=" + display() + " SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0",
        "--port=sim:" + scenario));
    ASSERT_TRUE(tmux_->ScreenHas("Joy4")) << tmux_->Screen();
    tmux_->Keys("Space");
    ASSERT_TRUE(Eventually([&] { return Screenshot(shot_) && shot_.At(5, 100) != 0; }))
        << "no trace window with six columns";
  }

  // The window's id; xwd's own search by name misses a name stored as UTF-8.
  std::string WindowId() const {
    const Result info = Shell("xwininfo -display " + display() + " -name " + Quote(kTitle));
    const std::size_t at = info.output.find("Window id: ");
    if (info.exit_code != 0 || at == std::string::npos) return {};
    return info.output.substr(at + 11, info.output.find(' ', at + 11) - (at + 11));
  }

  bool Screenshot(struct Screenshot& shot, int width = 640, int height = 480,
                  const std::string& name = "trace.xwd") const {
    const std::string id = WindowId();
    const std::string file = files_.File(name);
    return !id.empty() &&
           Shell("xwd -display " + display() + " -silent -id " + id + " -out " + Quote(file))
                   .exit_code == 0 &&
           harness::ReadXwd(ReadFile(file), shot) && shot.width == width && shot.height == height;
  }

  bool WindowIsOpen() const {
    return Shell("xwininfo -display " + display() + " -name " + Quote(kTitle)).exit_code == 0;
  }
  const std::string& display() const { return display_->name(); }

  ScratchDirectory files_;
  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<Tmux> tmux_;
  struct Screenshot shot_;
};

TEST_F(PortmonWindowTest, TheTraceShowsTheDotsOfEachAxisInItsColourAndAKeyEndsIt) {
  // Axis 1 reads 200 (row 100, colour 5, magenta), axis 2 150 (row 50, colour 2, green),
  // axis 3 350 (row 250, colour 3, cyan), axis 4 300 (row 300 with no offset, colour 4, red).
  StartTrace("0 200 150 350 300 0000\n");
  if (HasFatalFailure()) return;
  const struct { int row; std::uint32_t rgb; } kDots[] = {
      {50, 0x00AA00}, {100, 0xAA00AA}, {250, 0x00AAAA}, {300, 0xAA0000}};
  for (int x = 0; x <= 5; ++x) {
    SCOPED_TRACE(x);
    for (int y = 0; y < 480; ++y) {
      std::uint32_t expected = 0;
      for (const auto& dot : kDots) {
        if (dot.row == y) expected = dot.rgb;
      }
      ASSERT_EQ(shot_.At(x, y), expected) << "row " << y;
    }
  }
  EXPECT_EQ(shot_.At(639, 100), 0u) << "the sweep has not reached the right edge";

  tmux_->Keys("q");
  EXPECT_EQ(ExitCode(files_), 0);
  EXPECT_FALSE(WindowIsOpen());
}

TEST_F(PortmonWindowTest, ButtonThreeStepsTheColourAndAKeyInTheWindowEndsTheTrace) {
  REQUIRE_TOOLS("xdotool");
  // Button 3 is held for half a second from 3 s on: the colour of axis 1 goes from 5 (magenta)
  // to 6 (brown) once, however many columns the press would have lasted. The scenario's clock
  // starts with the program, and the press must come while the trace runs: a machine too busy
  // to show the trace by then gets the press later in a new run.
  for (int press_ms = 3000;; press_ms *= 2) {
    const auto started = std::chrono::steady_clock::now();
    StartTrace("0 200 150 350 300 0000\n" + std::to_string(press_ms) +
               " 200 150 350 300 0010\n" + std::to_string(press_ms + 500) +
               " 200 150 350 300 0000\n");
    if (HasFatalFailure()) return;
    if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(press_ms)) break;
    ASSERT_LT(press_ms, 48000) << "the trace never ran before the press";
    tmux_.reset();  // the hang-up ends portmon and its window
    ASSERT_TRUE(Eventually([&] { return !WindowIsOpen(); }));
    std::remove(files_.File("exit_code").c_str());
  }
  ASSERT_TRUE(Eventually([&] {
    if (!Screenshot(shot_)) return false;
    int brown = 0;
    for (int x = 1; x < 640; ++x) brown += shot_.At(x, 100) == 0xAA5500;
    return shot_.At(0, 100) == 0xAA00AA && brown >= 3;
  })) << "no brown dots of axis 1";
  for (int x = 0; x < 640; ++x) {
    const std::uint32_t rgb = shot_.At(x, 100);
    ASSERT_TRUE(rgb == 0 || rgb == 0xAA00AA || rgb == 0xAA5500) << "column " << x << ": one step only";
  }
  // The pointer over the window gives it the keyboard; F1 arrives as 0 and 59, and the 0
  // ends the trace.
  Shell("DISPLAY=" + display() + " xdotool mousemove 320 240 key F1");
  EXPECT_EQ(ExitCode(files_), 0);
  EXPECT_FALSE(WindowIsOpen());
}

TEST_F(PortmonWindowTest, AResizedWindowShowsTheScreenScaledAndClosingItEndsTheTrace) {
#ifndef CLOSE_WINDOW_BINARY
  REQUIRE_PRESENT(std::string("built without the X11 development files (libx11-dev)"));
#else
  REQUIRE_TOOLS("xdotool");
  StartTrace("0 200 150 350 300 0000\n");
  if (HasFatalFailure()) return;
  // Twice the size: the dot of axis 1 in row 100 of column 0 fills rows 200 and 201 of the
  // window's pixel columns 0 and 1.
  // Moved to the corner first, so that the bigger window stays on the screen for xwd.
  Shell("DISPLAY=" + display() + " xdotool windowmove " + WindowId() + " 0 0 windowsize " +
        WindowId() + " 1280 960");
  struct Screenshot big;
  ASSERT_TRUE(Eventually([&] {
    return Screenshot(big, 1280, 960, "big.xwd") && big.At(0, 200) == 0xAA00AA;
  })) << "the window was not drawn at twice the size: "
       << Shell("xwininfo -display " + display() + " -name " + Quote(kTitle)).output;
  for (const auto& [x, y] : {std::pair{0, 200}, {1, 200}, {0, 201}, {1, 201}}) {
    EXPECT_EQ(big.At(x, y), 0xAA00AAu) << x << "," << y;
  }
  EXPECT_EQ(big.At(0, 199), 0u);
  EXPECT_EQ(big.At(0, 202), 0u);
  EXPECT_EQ(big.At(1, 100), 0x00AA00u);  // axis 2, row 50

  ASSERT_EQ(Shell("DISPLAY=" + display() + " " + CLOSE_WINDOW_BINARY + " " + Quote(kTitle)).exit_code, 0);
  EXPECT_EQ(ExitCode(files_), 0);
  EXPECT_FALSE(WindowIsOpen());
#endif
}

TEST_F(PortmonWindowTest, ACursorKeyAtTheMonitorEndsTheTraceAfterItsFirstColumn) {
  const std::string scenario = files_.Write("cursor.sim", "0 200 150 350 300 0000\n");
  tmux_ = std::make_unique<Tmux>(Program(
      files_, "DISPLAY=" + display() + " SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0",
      "--port=sim:" + scenario));
  ASSERT_TRUE(tmux_->ScreenHas("Joy4")) << tmux_->Screen();
  // Up arrives as 0 and 72: the 0 ends the monitor, the 72 waits and ends the trace.
  tmux_->Keys("Up");
  EXPECT_EQ(ExitCode(files_), 0);
  EXPECT_FALSE(WindowIsOpen());
}

}  // namespace
