#include "platform/ports/port_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fakes/fake_devices.h"
#include "platform/ports/sim_scenario.h"
#include "platform/ports/simulated_game_port.h"

namespace platform {
namespace {

// What a program sees of the port: the reads until `mask` reads 0 (at most 65536), and the
// button bits of one read, at the same port operations as the game-port reader's.
std::uint32_t AxisPasses(Byte mask) {
  PortWrite(kGamePort, 0);
  std::uint32_t passes = 0;
  while (passes < 65536 && (PortRead(kGamePort) & mask) != 0) ++passes;
  return passes;
}
Byte Buttons() {
  PortWrite(kGamePort, 0);
  return static_cast<Byte>(PortRead(kGamePort) & 0xF0);
}

class PortRecorderTest : public fake::FakeDevicesTest {
 protected:
  // A monitor-like session: each round reads every axis twice with the 10 ms wait, then the
  // four buttons, then pauses; the round also reads axis 1 twice with no wait at all, as the
  // trace does after its button reads. Returns everything it saw.
  std::vector<std::uint32_t> Session(PortDevice& port) {
    devices_.ports = &port;
    Install(devices_);
    clock_start();
    std::vector<std::uint32_t> seen;
    for (int round = 0; round < 12; ++round) {
      for (Byte mask : {Byte{1}, Byte{2}, Byte{4}, Byte{8}}) {
        for (int sample = 0; sample < 2; ++sample) {
          seen.push_back(AxisPasses(mask));
          Delay(10);
        }
      }
      for (int button = 0; button < 4; ++button) seen.push_back(Buttons());
      seen.push_back(AxisPasses(1));
      seen.push_back(AxisPasses(1));
      Delay(250);
    }
    return seen;
  }
  void clock_start() { fakes_.clock.now_ms = 1000; }

  static Scenario Parse(const std::string& text) {
    Scenario scenario;
    std::string error;
    EXPECT_TRUE(ParseScenario(text, scenario, error)) << error << "\n" << text;
    return scenario;
  }
};

TEST_F(PortRecorderTest, ARecordingPlayedBackGivesTheSameReadingsAtTheSameTimes) {
  // Changes of every kind: an axis list, open inputs, a button pressed and released.
  const Scenario original = Parse(
      "0 300 120,130 open 0 0000\n"
      "700 310,320,330 120 40 65535 0100\n"
      "1900 7 open 40 579 1001\n"
      "2600 7 200 41 579 0000\n");
  std::vector<std::string> lines;
  ScenarioInputs inputs(original);
  SimulatedGamePort adapter(inputs);
  PortRecorder recorder(adapter, [&](const std::string& line) { lines.push_back(line); });
  fakes_.clock.now_ms = 1000;
  inputs.Begin();
  recorder.Begin();
  const std::vector<std::uint32_t> recorded = Session(recorder);
  recorder.Finish();

  std::string text;
  for (const std::string& line : lines) text += line;
  ScenarioInputs replay_inputs(Parse(text));
  SimulatedGamePort replay(replay_inputs);
  fakes_.clock.now_ms = 1000;
  replay_inputs.Begin();
  EXPECT_EQ(Session(replay), recorded) << text;
  EXPECT_NE(text.find(','), std::string::npos) << "no line held a list:\n" << text;
  EXPECT_LT(lines.size(), 100u) << "lines that change nothing are left out:\n" << text;
}

TEST_F(PortRecorderTest, ALineComesIntoForceHalfwayThroughThePauseBeforeItsFirstWrite) {
  ScenarioInputs inputs(Parse("0 5 5 5 5 0000\n"));
  SimulatedGamePort adapter(inputs);
  std::string text;
  PortRecorder recorder(adapter, [&](const std::string& line) { text += line; });
  devices_.ports = &recorder;
  Install(devices_);
  inputs.Begin();
  recorder.Begin();
  AxisPasses(1);
  fakes_.clock.now_ms = 10;
  Buttons();  // no pause: the same line
  fakes_.clock.now_ms = 200;
  Buttons();  // nothing new: no line
  fakes_.clock.now_ms = 400;
  inputs = ScenarioInputs(Parse("0 9 5 5 5 0010\n"));  // button 3 held, axis 1 longer
  inputs.Begin();
  Buttons();
  fakes_.clock.now_ms = 410;
  AxisPasses(1);
  recorder.Finish();
  // Axis 1 is known at the second write of the last line only; the first write takes it.
  EXPECT_EQ(text, "0 5 5 5 5 0000\n300 9 5 5 5 0010\n");
}

}  // namespace
}  // namespace platform
