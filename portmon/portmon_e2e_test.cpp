// The built portmon program: bad port choices, the monitor in tmux, the trace window under
// Xvfb checked pixel by pixel from a screenshot, and the graphics error path without a
// display. A test whose tool is missing fails under CI=true, naming the tool, and is skipped
// elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

#include "testing/tools.h"

namespace {


struct Result {
  int exit_code = -1;
  std::string output;
};

// Runs a shell command, with standard error joined to the output.
Result Shell(const std::string& command) {
  Result result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Waits for an outside program to reach a state: polls `done` until it holds or 20 s pass.
bool Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

class ScratchFiles {
 public:
  ScratchFiles() {
    char pattern[] = "/tmp/portmon_e2e_XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~ScratchFiles() { std::system(("rm -rf " + Quote(path_)).c_str()); }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ + "/" + name) << text;
    return path_ + "/" + name;
  }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A tmux server of the test's own, with one 100 x 30 window running `command`. Its socket
// lies in a scratch folder of its own, which goes with the server.
class Tmux {
 public:
  explicit Tmux(const std::string& command) : tmux_("tmux -S " + Quote(files_.Path("socket"))) {
    Shell(tmux_ + " -f /dev/null new-session -d -x 100 -y 30 " + Quote(command));
  }
  ~Tmux() { Shell(tmux_ + " kill-server"); }
  std::string Screen() const { return Shell(tmux_ + " capture-pane -p").output; }
  void Keys(const std::string& keys) const { Shell(tmux_ + " send-keys " + keys); }
  bool ScreenHas(const std::string& text) const {
    return Eventually([&] { return Screen().find(text) != std::string::npos; });
  }

 private:
  ScratchFiles files_;
  std::string tmux_;
};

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
std::string Program(const ScratchFiles& files, const std::string& environment,
                    const std::string& arguments) {
  return "env " + environment + " " + PORTMON_BINARY + " " + arguments + "; echo $? > " +
         Quote(files.Path("exit_code")) + "; sleep 600";
}

int ExitCode(const ScratchFiles& files) {
  int code = -1;
  Eventually([&] {
    std::ifstream in(files.Path("exit_code"));
    return static_cast<bool>(in >> code);
  });
  return code;
}

TEST(PortmonEndToEnd, ABadPortChoiceEndsWithTwoBeforeTheBanners) {
  ScratchFiles files;
  const std::string broken = files.Write("broken.sim", "# header\n0 100 100 100 100 0000\n5 1 2\n");
  // A field that would write the clipboard and clear the screen if it reached the terminal.
  const std::string hostile =
      files.Write("hostile.sim", "0 100 \x1b]52;c;aGk=\x07\x1b[2J 100 100 0000\n");
  const std::string fifo = files.Path("fifo.sim");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct { std::string arguments, environment, message; } kCases[] = {
      {"--port=joystick", "", "portmon: unknown port 'joystick'; choose a backend with --port=ADAPTER"},
      {"", "PORTMON_PORT=sim:", "portmon: unknown port 'sim:'"},
      {"--port=sim:" + files.Path("missing.sim"), "",
       "portmon: sim: " + files.Path("missing.sim") + ": No such file or directory"},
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
  ScratchFiles files;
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
  ScratchFiles files;
  const std::string scenario = files.Write("still.sim", "0 100 100 100 100 0000\n");
  const std::string before = Quote(files.Path("before"));
  const std::string after = Quote(files.Path("after"));
  // The shell ignores Ctrl-C so that it lives on to read the settings afterwards.
  Tmux tmux("trap '' INT; stty -g > " + before + "; env -u DISPLAY " + PORTMON_BINARY + " --port=sim:" +
            scenario + "; stty -g > " + after + "; sleep 600");
  ASSERT_TRUE(tmux.ScreenHas("Joy1")) << tmux.Screen();
  tmux.Keys("C-c");
  std::string settings_after;
  ASSERT_TRUE(Eventually([&] {
    std::ifstream in(files.Path("after"));
    return static_cast<bool>(std::getline(in, settings_after));
  }));
  std::string settings_before;
  std::getline(std::ifstream(files.Path("before")), settings_before);
  EXPECT_EQ(settings_after, settings_before);
}

// Ctrl-Z at the monitor, then fg in an interactive shell: the shell gets the terminal as it
// was, and portmon gets raw mode back, so one key without Enter ends the monitor.
TEST(PortmonEndToEnd, CtrlZThenFgPutsRawModeBackAndShowsTheScreenAgain) {
  REQUIRE_TOOLS("tmux");
  REQUIRE_TOOLS("bash");
  ScratchFiles files;
  const std::string scenario = files.Write("still.sim", "0 100 100 100 100 0000\n");
  Tmux tmux("env -i TERM=screen PS1='$ ' bash --norc --noprofile -i");
  ASSERT_TRUE(tmux.ScreenHas("$")) << tmux.Screen();
  tmux.Keys(Quote("stty -g > " + Quote(files.Path("before")) + "; env -u DISPLAY " +
                  PORTMON_BINARY + " --port=sim:" + scenario) +
            " Enter");
  ASSERT_TRUE(tmux.ScreenHas("Joy1")) << tmux.Screen();
  tmux.Keys("C-z");
  ASSERT_TRUE(tmux.ScreenHas("Stopped")) << tmux.Screen();
  tmux.Keys(Quote("stty -g > " + Quote(files.Path("stopped")) + "; fg") + " Enter");
  // The screen is drawn again from the top, without the shell's lines.
  ASSERT_TRUE(Eventually([&] {
    const std::vector<std::string> rows = Lines(tmux.Screen());
    return rows.size() > 1 && rows[0] == kRule && rows[1].rfind("Joy1", 0) == 0;
  })) << tmux.Screen();
  std::string before, stopped;
  std::getline(std::ifstream(files.Path("before")), before);
  std::getline(std::ifstream(files.Path("stopped")), stopped);
  EXPECT_EQ(stopped, before) << "the shell got the terminal in portmon's raw mode";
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

// A session recorded with --record and played back with --port=sim: the same screens in
// the same order.
TEST(PortmonEndToEnd, ARecordedSessionPlaysBackWithTheSameScreens) {
  REQUIRE_TOOLS("tmux");
  ScratchFiles files;
  // The banners take 2 s; then three states 1.5 s apart, the last with an axis list.
  const std::string scenario = files.Write(
      "session.sim", "0 300 250 open 120 0000\n3000 310 260 200 130 0100\n"
                     "4500 320,330 270 210 140 1001\n");
  const std::string last = "Joy1 :  325 │   Joy2 :  270 │   Joy3 :  210 │   Joy4 :  140";
  const std::string recording = files.Path("recording.sim");
  std::vector<std::vector<std::string>> recorded;
  {
    Tmux tmux(Program(files, "-u DISPLAY -u WAYLAND_DISPLAY",
                      "--port=sim:" + scenario + " --record=" + Quote(recording)));
    recorded = MonitorScreens(tmux, last);
    tmux.Keys("Space");
    ASSERT_TRUE(tmux.ScreenHas("Program aborted...")) << tmux.Screen();
    tmux.Keys("x");
    ASSERT_EQ(ExitCode(files), 1);
  }
  ASSERT_EQ(recorded.size(), 3u) << Joined(recorded);
  std::remove(files.Path("exit_code").c_str());
  Tmux tmux(Program(files, "-u DISPLAY -u WAYLAND_DISPLAY", "--port=sim:" + recording));
  const std::vector<std::vector<std::string>> replayed = MonitorScreens(tmux, last);
  EXPECT_EQ(replayed, recorded) << Joined(replayed) << std::ifstream(recording).rdbuf();
  tmux.Keys("Space");
  ASSERT_TRUE(tmux.ScreenHas("Program aborted...")) << tmux.Screen();
  tmux.Keys("x");
  EXPECT_EQ(ExitCode(files), 1);
}

TEST(PortmonEndToEnd, AHangUpDuringTheMonitorEndsTheProgram) {
  REQUIRE_TOOLS("tmux");
  ScratchFiles files;
  const std::string scenario = files.Write("still.sim", "0 100 100 100 100 0000\n");
  std::string pid;
  {
    // exec: the pane's process is portmon itself.
    Tmux tmux("echo $$ > " + Quote(files.Path("pid")) + "; exec env -u DISPLAY " +
              PORTMON_BINARY + " --port=sim:" + scenario);
    ASSERT_TRUE(tmux.ScreenHas("Joy1")) << tmux.Screen();
    std::ifstream(files.Path("pid")) >> pid;
  }  // the server goes, and with it the terminal: a hang-up
  ASSERT_FALSE(pid.empty());
  EXPECT_TRUE(Eventually([&] { return Shell("kill -0 " + pid).exit_code != 0; }))
      << "portmon still runs after the hang-up";
}

// An XWD screenshot (the X window dump format) as 0xRRGGBB per pixel.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t At(int x, int y) const {
    return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

bool ReadXwd(const std::string& path, Screenshot& shot) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  auto card32 = [&](std::size_t index) -> std::uint32_t {  // header fields are big-endian
    const std::size_t at = index * 4;
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
  };
  if (bytes.size() < 100) return false;
  const std::uint32_t header_size = card32(0), width = card32(4), height = card32(5);
  const std::uint32_t byte_order = card32(7), bits_per_pixel = card32(11);
  const std::uint32_t bytes_per_line = card32(12), colours = card32(19);
  const std::uint32_t red_mask = card32(14), green_mask = card32(15), blue_mask = card32(16);
  if (bits_per_pixel != 32 || red_mask != 0xFF0000 || green_mask != 0xFF00 || blue_mask != 0xFF) {
    return false;
  }
  const std::size_t pixels = header_size + colours * 12;
  if (bytes.size() < pixels + std::size_t{bytes_per_line} * height) return false;
  shot.width = static_cast<int>(width);
  shot.height = static_cast<int>(height);
  shot.rgb.clear();
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = &bytes[pixels + std::size_t{y} * bytes_per_line + std::size_t{x} * 4];
      const std::uint32_t value =
          byte_order == 0 ? (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 |
                             std::uint32_t{p[1]} << 8 | p[0])
                          : (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                             std::uint32_t{p[2]} << 8 | p[3]);
      shot.rgb.push_back(value & 0xFFFFFF);
    }
  }
  return true;
}

// A display server of the test's own, on a display number it picks itself; stopped at the end,
// and waited for. It does not reset when its last client leaves: a reset drops the clients
// that are connecting meanwhile, and the test's own tools come and go while portmon connects.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const ScratchFiles& files) {
    const std::string display_file = files.Path("display");
    const Result started =
        Shell("Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp -noreset 3>" +
              Quote(display_file) + " >/dev/null 2>&1 & echo $!");
    if (!Lines(started.output).empty()) pid_ = Lines(started.output)[0];
    std::string number;
    if (Eventually([&] {
          std::ifstream in(display_file);
          return static_cast<bool>(in >> number);
        })) {
      name_ = ":" + number;
    }
  }
  ~VirtualDisplay() {
    if (pid_.empty()) return;
    Shell("kill " + pid_);
    // Gone with its socket and lock file before the next test looks for a free display.
    Eventually([&] { return Shell("kill -0 " + pid_).exit_code != 0; });
  }
  const std::string& name() const { return name_; }  // empty when it did not start

 private:
  std::string pid_;
  std::string name_;
};

class PortmonWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOLS("tmux", "Xvfb", "xwd", "xwininfo");
    display_ = std::make_unique<VirtualDisplay>(files_);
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
    const std::string file = files_.Path(name);
    return !id.empty() &&
           Shell("xwd -display " + display() + " -silent -id " + id + " -out " + Quote(file))
                   .exit_code == 0 &&
           ReadXwd(file, shot) && shot.width == width && shot.height == height;
  }

  bool WindowIsOpen() const {
    return Shell("xwininfo -display " + display() + " -name " + Quote(kTitle)).exit_code == 0;
  }
  const std::string& display() const { return display_->name(); }

  ScratchFiles files_;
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
    std::remove(files_.Path("exit_code").c_str());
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
