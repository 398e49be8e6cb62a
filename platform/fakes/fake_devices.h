// A test fixture that installs all fakes, and the helpers to expect a runtime error.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices.h"
#include "platform/fakes/fake_console.h"
#include "platform/fakes/fake_file_system.h"
#include "platform/machine/bios_data.h"
#include "platform/machine/clock.h"
#include "platform/machine/date.h"
#include "platform/machine/speaker.h"
#include "platform/process.h"

namespace platform::fake {

/// Thrown by the fake process instead of ending the test binary.
struct Halted {
  int exit_code;
};

class FakeProcess : public ProcessDevice {
 public:
  [[noreturn]] void Halt(int exit_code) override { throw Halted{exit_code}; }
  void WriteError(std::string_view line) override { error_output += line; }
  /// Everything written to the error output.
  std::string error_output;
};

/// Virtual milliseconds: every sleep is recorded and moves the time on at once.
class FakeClock : public ClockDevice {
 public:
  void Sleep(std::uint32_t ms) override {
    sleeps_ms.push_back(ms);
    now_ms += ms;
  }
  std::uint64_t NowMs() override { return now_ms; }
  std::uint64_t TotalSleptMs() const {
    std::uint64_t total = 0;
    for (auto ms : sleeps_ms) total += ms;
    return total;
  }
  std::vector<std::uint32_t> sleeps_ms;
  std::uint64_t now_ms = 0;
};

class FakeDate : public DateDevice {
 public:
  void Set(Word year, Word month, Word day, Word day_of_week = 0) {
    date_ = Date{year, month, day, day_of_week};
  }
  Date Today() override { return date_; }

 private:
  Date date_{1996, 11, 12, 2};
};

/// Records every tone change with the fake clock's time.
class FakeSpeaker : public SpeakerDevice {
 public:
  struct Event {
    std::uint64_t at_ms;
    Word frequency_hz;  // 0 = off
  };
  explicit FakeSpeaker(FakeClock& clock) : clock_(clock) {}
  void ToneOn(Word frequency_hz) override { events.push_back({clock_.NowMs(), frequency_hz}); }
  void ToneOff() override { events.push_back({clock_.NowMs(), 0}); }
  std::vector<Event> events;

 private:
  FakeClock& clock_;
};

class FakeBios : public BiosDevice {
 public:
  Word ReadWord(Word segment, Word offset) override {
    return segment == kBiosDataSegment && offset == kVideoPortOffset ? video_port : 0;
  }
  Word video_port = kColourVideoPort;
};

/// One fake of each device the programs always have. Ports and graphics are left out: a
/// test that needs them adds its own double to the set.
struct FakeDevices {
  FakeProcess process;
  FakeConsole console;
  FakeClock clock;
  FakeDate date;
  FakeSpeaker speaker{clock};
  FakeBios bios;
  FakeFileSystem files;

  Devices Set() {
    return Devices{.process = &process,
                   .console = &console,
                   .clock = &clock,
                   .date = &date,
                   .speaker = &speaker,
                   .bios = &bios,
                   .files = &files};
  }
};

/// Installs a fresh set of fakes for every test and puts the previous set back after it. A
/// test that changes `devices_` installs it again with `Install(devices_)`.
class FakeDevicesTest : public ::testing::Test {
 protected:
  FakeDevices fakes_;
  FakeProcess& process_ = fakes_.process;
  FakeConsole& console_ = fakes_.console;
  FakeClock& clock_ = fakes_.clock;
  FakeDate& date_ = fakes_.date;
  FakeSpeaker& speaker_ = fakes_.speaker;
  FakeBios& bios_ = fakes_.bios;
  FakeFileSystem& files_ = fakes_.files;
  Devices devices_ = fakes_.Set();

 private:
  ScopedDevices installed_{devices_};
};

}  // namespace platform::fake

/// Expects `statement` to end the program with runtime error `code`.
#define EXPECT_HALTS_WITH(statement, code)                               \
  do {                                                                   \
    try {                                                                \
      statement;                                                         \
      ADD_FAILURE() << "expected the program to end with " << (code);    \
    } catch (const ::platform::fake::Halted& halted) {                   \
      EXPECT_EQ(halted.exit_code, (code));                               \
    }                                                                    \
  } while (false)
