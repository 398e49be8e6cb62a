// The fault table of portmon, end to end: signals in the monitor, in the trace and during the
// 12 March melody, and a gamepad that is unplugged while it is read.
#include <gtest/gtest.h>

#include <linux/input.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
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

// The sleeps of a run: the start-up pauses, then about twenty per monitor refresh (its axis
// waits and its pause), and four axis waits per trace column.
constexpr int kSleepInTheMonitor = 120;
// Late enough for the filtered axes to have settled after the gamepad went away.
constexpr int kSleepLateInTheMonitor = 400;
constexpr int kSleepInTheTrace = 600;

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::string Event(std::uint16_t type, std::uint16_t code, std::int32_t value) {
  input_event event{};
  event.type = type;
  event.code = code;
  event.value = value;
  return std::string(reinterpret_cast<const char*>(&event), sizeof event);
}

class PortmonFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    // Buttons 3 and 4 stay released: while one is held the trace stands still, with no wait.
    scratch_.Write("scenario.sim", "0 120 300 open 450 1000\n500 200 250 80 450 1100\n");
    // The gamepad moves both sticks to their ends and holds button 1.
    scratch_.Write("event0", Event(EV_ABS, ABS_X, 255) + Event(EV_ABS, ABS_Y, 0) +
                                 Event(EV_ABS, ABS_RX, 0) + Event(EV_KEY, BTN_JOYSTICK, 1) +
                                 Event(EV_SYN, SYN_REPORT, 0));
  }

  RunOptions Options(const std::string& port) const {
    RunOptions options;
    options.argv = {PORTMON_BINARY, "--port=" + port};
    options.directory = scratch_.path().string();
    options.env = faults::FaultEnvironment();
    options.env["SDL_VIDEODRIVER"] = "dummy";  // a window without a display
    options.env["FAULT_EVDEV_PATH"] = "event0";   // the file of events opens as a gamepad
    options.output = Output::kTerminal;
    return options;
  }

  std::string Sim() const { return "sim:" + scratch_.File("scenario.sim"); }
  std::string Gamepad() const { return "evdev:" + scratch_.File("event0"); }

  static RunOptions EndedBy(RunOptions options, int signal_number, int at_sleep) {
    options.env["FAULT_SIGNAL"] = std::to_string(signal_number);
    options.env["FAULT_SIGNAL_AT_SLEEP"] = std::to_string(at_sleep);
    return options;
  }

  // The monitor screen as the terminal shows it at the end: its seven rows.
  static std::vector<std::string> MonitorScreen(const RunResult& run) {
    std::vector<std::string> rows = harness::RenderOnTerminal(run.output, 25, 80);
    const auto joy = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
      return row.rfind("Joy1", 0) == 0;
    });
    // The rule above the axes, the axes, and the five rows below them.
    const auto first = static_cast<std::size_t>(joy - rows.begin());
    if (joy == rows.end() || first == 0) return {};
    const std::size_t last = std::min(rows.size(), first + 6);
    return std::vector<std::string>(rows.begin() + static_cast<std::ptrdiff_t>(first - 1),
                                    rows.begin() + static_cast<std::ptrdiff_t>(last));
  }

  static void ExpectEndedBy(const RunResult& run, int signal_number) {
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.signal, signal_number)
        << harness::SignalName(run.signal) << ", exit " << run.exit_code << "\n" << run.errors;
    EXPECT_TRUE(run.terminal_restored);
  }

  ScratchDirectory scratch_;
};

TEST_F(PortmonFaults, ASignalInTheMonitorRestoresTheTerminal) {
  for (const int signal_number : kSignals) {
    SCOPED_TRACE(harness::SignalName(signal_number));
    const RunResult run = harness::Run(EndedBy(Options(Sim()), signal_number, kSleepInTheMonitor));
    ExpectEndedBy(run, signal_number);
    EXPECT_EQ(MonitorScreen(run).size(), 7u) << run.output;
  }
}

TEST_F(PortmonFaults, ASignalInTheTraceRestoresTheTerminal) {
  {
    SCOPED_TRACE("without a signal: one key ends the monitor, the next the trace");
    RunOptions options = Options(Sim());
    options.typed = "xy";
    const RunResult run = harness::Run(options);
    EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
    EXPECT_TRUE(run.terminal_restored);
  }
  for (const int signal_number : kSignals) {
    SCOPED_TRACE(harness::SignalName(signal_number));
    RunOptions options = EndedBy(Options(Sim()), signal_number, kSleepInTheTrace);
    options.typed = "x";  // leaves the monitor after its first screen
    ExpectEndedBy(harness::Run(options), signal_number);
  }
}

TEST_F(PortmonFaults, ASignalDuringTheMelodySilencesTheSpeakerAndRestoresTheTerminal) {
  REQUIRE_PRESENT(faults::HaveFaketime()
                      ? ""
                      : "Debian's faketime library is not installed (tools/deps.sh test)");
  for (const int signal_number : kSignals) {
    SCOPED_TRACE(harness::SignalName(signal_number));
    RunOptions options = Options("none");
    options.env = faults::FaultEnvironment(true);
    options.env["FAULT_SPEAKER_LOG"] = scratch_.File("speaker.log");
    options.env["FAULT_SIGNAL"] = std::to_string(signal_number);
    options.env["FAULT_SIGNAL_AT_TONE"] = "3";
    const RunResult run = harness::Run(options);
    ExpectEndedBy(run, signal_number);
    const std::string tones = scratch_.Exists("speaker.log") ? scratch_.Read("speaker.log") : "";
    EXPECT_GE(std::count(tones.begin(), tones.end(), '\n'), 3) << tones;
    EXPECT_TRUE(tones.size() >= 2 && tones.substr(tones.size() - 2) == "0\n")
        << "the last tone was not switched off:\n" << tones;
    scratch_.Write("speaker.log", "");
  }
}

// The terminal hangs up while the monitor redraws: as the controlling terminal it sends SIGHUP;
// otherwise the next write fails and the runtime error report goes to standard error.
TEST_F(PortmonFaults, AHungUpTerminalEndsTheMonitorWithoutAHang) {
  for (const bool controlling : {true, false}) {
    SCOPED_TRACE(controlling ? "controlling terminal" : "other terminal");
    RunOptions options = Options(Sim());
    options.controlling_terminal = controlling;
    options.hang_up_after = 600;  // past the banners, inside the first monitor screens
    const RunResult run = harness::Run(options);
    EXPECT_FALSE(run.hung);
    if (controlling) {
      EXPECT_EQ(run.signal, SIGHUP) << harness::SignalName(run.signal) << run.errors;
    } else {
      EXPECT_EQ(run.exit_code, EIO) << harness::SignalName(run.signal) << run.errors;
      EXPECT_NE(run.errors.find("Runtime error 5 at "), std::string::npos) << run.errors;
    }
  }
}

// Unplugged, the gamepad reads exactly as no adapter at all.
TEST_F(PortmonFaults, AGamepadUnpluggedInTheMonitorReadsAsNothingConnected) {
  const RunResult none = harness::Run(EndedBy(Options("none"), SIGTERM, kSleepLateInTheMonitor));
  const std::vector<std::string> nothing = MonitorScreen(none);
  ASSERT_EQ(nothing.size(), 7u) << none.output;

  const RunResult plugged = harness::Run(EndedBy(Options(Gamepad()), SIGTERM, kSleepLateInTheMonitor));
  ExpectEndedBy(plugged, SIGTERM);
  EXPECT_NE(MonitorScreen(plugged), nothing) << "the emulated gamepad reads as nothing";

  RunOptions options = EndedBy(Options(Gamepad()), SIGTERM, kSleepLateInTheMonitor);
  options.env["FAULT_EVDEV_UNPLUG_AFTER"] = "5";  // in the first monitor screens
  const RunResult unplugged = harness::Run(options);
  ExpectEndedBy(unplugged, SIGTERM);
  EXPECT_EQ(MonitorScreen(unplugged), nothing);
}

TEST_F(PortmonFaults, AGamepadUnpluggedInTheTraceEndsNothing) {
  RunOptions options = EndedBy(Options(Gamepad()), SIGTERM, kSleepInTheTrace);
  options.typed = "x";
  options.env["FAULT_EVDEV_UNPLUG_AFTER"] = "100";  // the monitor took a handful
  ExpectEndedBy(harness::Run(options), SIGTERM);
}

// The console on a full disk: the first write fails as a full disk does in the file writer.
TEST_F(PortmonFaults, AConsoleOnAFullDeviceEndsWith101) {
  RunOptions options = Options("none");
  options.output = Output::kFullDevice;
  const RunResult run = harness::Run(options);
  EXPECT_FALSE(run.hung);
  EXPECT_EQ(run.exit_code, 101) << run.errors;
  EXPECT_NE(run.errors.find("Runtime error 101 at "), std::string::npos) << run.errors;
}

// The emulated input devices of the fault library: a folder that stands for /dev/input.
class PortmonInputDevices : public PortmonFaults {
 protected:
  void SetUp() override {
    PortmonFaults::SetUp();
    ASSERT_EQ(mkdir(scratch_.File("input").c_str(), 0700), 0);
  }
  void Device(const std::string& name, const std::string& events) const {
    scratch_.Write("input/" + name, events);
  }
  RunOptions Emulated(const std::string& port) const {
    RunOptions options = EndedBy(Options(port), SIGTERM, kSleepLateInTheMonitor);
    options.env.erase("FAULT_EVDEV_PATH");
    options.env["FAULT_INPUT_DIR"] = scratch_.File("input");
    return options;
  }
  static std::string Row(const RunResult& run, std::size_t row) {
    const std::vector<std::string> screen = MonitorScreen(run);
    return screen.size() > row ? screen[row] : "(no monitor screen)\n" + run.output;
  }
};

// The line that names the backend portmon chose is wiped by the first screen: it comes again
// at the end.
TEST_F(PortmonInputDevices, TheChosenBackendIsNamedAtTheStartAndAgainAtTheEnd) {
  Device("event0", "");
  RunOptions options = Options("evdev");
  options.argv.pop_back();  // no --port: portmon chooses
  options.env.erase("FAULT_EVDEV_PATH");
  options.env["FAULT_INPUT_DIR"] = scratch_.File("input");
  options.typed = "xy";  // one key ends the monitor, the next the trace
  const RunResult run = harness::Run(options);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  const std::string line = "portmon: using port evdev:/dev/input/event0; choose a backend";
  const std::size_t first = run.errors.find(line);
  ASSERT_NE(first, std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find(line, first + line.size()), std::string::npos) << run.errors;
}

TEST_F(PortmonInputDevices, AFlightStickGivesAxesThreeAndFourFromThrottleAndRudder) {
  Device("event0", Event(EV_ABS, ABS_THROTTLE, 0) + Event(EV_ABS, ABS_RUDDER, 255) +
                       Event(EV_SYN, SYN_REPORT, 0));
  RunOptions options = Emulated("evdev");
  options.env["FAULT_EVDEV_AXES"] = "X,Y,THROTTLE,RUDDER";
  const RunResult run = harness::Run(options);
  ExpectEndedBy(run, SIGTERM);
  EXPECT_EQ(Row(run, 1), "Joy1 :  340 │   Joy2 :  340 │   Joy3 :  100 │   Joy4 :  579");
}

TEST_F(PortmonInputDevices, TwoPadsAreTheAdaptersTwoJoysticks) {
  Device("event0", Event(EV_ABS, ABS_X, 0) + Event(EV_KEY, BTN_JOYSTICK, 1));
  Device("event1", Event(EV_ABS, ABS_Y, 255) + Event(EV_KEY, BTN_JOYSTICK + 1, 1));
  const RunResult run = harness::Run(Emulated("evdev:/dev/input/event0+/dev/input/event1"));
  ExpectEndedBy(run, SIGTERM);
  // Pad 1: X at its end, button 1; pad 2: Y at its end (axis 4), its button 2 (button 4).
  EXPECT_EQ(Row(run, 1), "Joy1 :  100 │   Joy2 :  340 │   Joy3 :  340 │   Joy4 :  579");
  EXPECT_EQ(Row(run, 3), std::string(23, ' ') + "FALSE");                      // button 3
  EXPECT_EQ(Row(run, 4), std::string(17, ' ') + "FALSE" + std::string(7, ' ') + "TRUE");
  EXPECT_EQ(Row(run, 5), std::string(23, ' ') + "TRUE");                       // button 4
}

TEST_F(PortmonInputDevices, ADeviceThatIsNoGamepadOrMayNotBeOpenedIsNamedWithTheCauseAndTheFix) {
  Device("event0", "");
  Device("event1", "");
  {
    SCOPED_TRACE("a device without a Y axis and buttons, chosen by hand");
    RunOptions options = Emulated("evdev:/dev/input/event0");
    options.env["FAULT_EVDEV_AXES"] = "X";
    options.env["FAULT_EVDEV_BUTTONS"] = "0";
    const RunResult run = harness::Run(options);
    EXPECT_EQ(run.exit_code, 2) << run.errors;
    EXPECT_NE(run.errors.find("portmon: evdev: /dev/input/event0: not a gamepad or joystick "
                              "(no Y axis, no joystick or gamepad buttons)"),
              std::string::npos)
        << run.errors;
  }
  {
    SCOPED_TRACE("a device that may not be opened, chosen by hand");
    RunOptions options = Emulated("evdev:/dev/input/event1");
    options.env["FAULT_EVDEV_DENIED"] = "event1";
    const RunResult run = harness::Run(options);
    EXPECT_EQ(run.exit_code, 2) << run.errors;
    for (const char* words : {"/dev/input/event1: Permission denied", "usermod -aG input",
                              "/etc/udev/rules.d/", "uaccess"}) {
      EXPECT_NE(run.errors.find(words), std::string::npos) << words << "\n" << run.errors;
    }
  }
  {
    SCOPED_TRACE("the only gamepad may not be opened, no choice made");
    std::remove(scratch_.File("input/event0").c_str());
    RunOptions options = Emulated("evdev");
    options.argv.pop_back();  // no --port
    options.env["FAULT_EVDEV_DENIED"] = "event1";
    const RunResult run = harness::Run(options);
    ExpectEndedBy(run, SIGTERM);
    EXPECT_NE(run.errors.find("portmon: evdev: /dev/input/event1 cannot be opened (permission "
                              "denied). To read gamepads, join the input group"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("portmon: using port evdev (no gamepad yet"), std::string::npos)
        << run.errors;
  }
}

}  // namespace
