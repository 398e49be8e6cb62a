/*
 * Checks the way from an ADAPTER text to a working port: parsing, opening a backend, and the reads
 * and writes that reach it. The opening tests use a scratch scenario file and device paths that do
 * not exist, so they need no gamepad or real game port. Most error texts are compared in full, so
 * rewording a message in the code means changing it here too. The last two tests use a scripted
 * port that counts its accesses, to check how an adapter is detected and where port I/O goes once
 * a backend is removed.
 */
#include "platform/ports/port_choice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/fakes/fake_devices.h"
#include "platform/fakes/fake_ports.h"
#include "testing/scratch_directory.h"

namespace platform {
namespace {

TEST(PortChoiceTest, ParsesEveryKindAndRefusesTheRest) {
  // "Direct" and "none " show that names match exactly, with no folding of case or trimming.
  // "sim:a:b" shows that only the prefix is cut off, so a file name may hold a colon.
  const struct { const char* text; bool ok; PortKind kind; const char* argument; } kCases[] = {
      {"direct", true, PortKind::kDirect, ""},
      {"none", true, PortKind::kNone, ""},
      {"evdev", true, PortKind::kEvdev, ""},
      {"evdev:/dev/input/event7", true, PortKind::kEvdev, "/dev/input/event7"},
      {"sim:samples/portmon_demo.sim", true, PortKind::kSim, "samples/portmon_demo.sim"},
      {"sim:a:b", true, PortKind::kSim, "a:b"},
      {"", false, PortKind::kNone, ""},
      {"sim:", false, PortKind::kNone, ""},
      {"evdev:", false, PortKind::kNone, ""},
      {"Direct", false, PortKind::kNone, ""},
      {"none ", false, PortKind::kNone, ""},
      {"simfile", false, PortKind::kNone, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    PortChoice choice;
    std::string error;
    EXPECT_EQ(ParsePortChoice(c.text, choice, error), c.ok);
    if (c.ok) {
      EXPECT_EQ(choice.kind, c.kind);
      EXPECT_EQ(choice.argument, c.argument);
    } else {
      // rfind with position 0 looks only at the start of the string, so this checks the beginning
      // of the message and leaves its end open.
      EXPECT_EQ(error.rfind("unknown port '" + std::string(c.text) + "'; choose a backend", 0), 0u)
          << error;
    }
  }
}

class OpenPortTest : public fake::FakeDevicesTest {};

TEST_F(OpenPortTest, NoneReadsFFOnEveryPort) {
  OpenedPort port;
  std::string error;
  ASSERT_TRUE(OpenPort(PortChoice{PortKind::kNone, ""}, port, error));
  EXPECT_EQ(port.description, "none");
  port.device->Write(kGamePort, 0);
  EXPECT_EQ(port.device->Read(kGamePort), 0xFF);
}

TEST_F(OpenPortTest, SimPlaysItsFileAndAMissingOrBrokenFileIsAnError) {
  const harness::ScratchDirectory scratch;
  const std::string path = scratch.File("port.sim");
  // The temporary stream is destroyed at the end of the statement, which writes the file out
  // before OpenPort reads it. The line sets axis 1 to 2 passes and presses button 2.
  std::ofstream(path) << "0 2 0 0 0 0100\n";
  OpenedPort port;
  std::string error;
  ASSERT_TRUE(OpenPort(PortChoice{PortKind::kSim, path}, port, error)) << error;
  EXPECT_EQ(port.description, "sim:" + path);
  port.device->Write(kGamePort, 0);
  // 0xD1 is 1101 0001 in binary: bit 0 is set while axis 1 runs, and bit 5 is clear because a
  // pressed button reads 0. The length of 2 gives two such reads, then bit 0 drops and leaves
  // 0xD0.
  EXPECT_EQ(port.device->Read(kGamePort), 0xD1);  // axis 1 running, button 2 pressed
  EXPECT_EQ(port.device->Read(kGamePort), 0xD1);
  EXPECT_EQ(port.device->Read(kGamePort), 0xD0);

  // Opening the stream again truncates the file, so only this line of four fields is left.
  std::ofstream(path) << "0 2 0 0\n";
  EXPECT_FALSE(OpenPort(PortChoice{PortKind::kSim, path}, port, error));
  EXPECT_EQ(error, "sim: " + path + ": line 1: expected 6 fields (TIME A1 A2 A3 A4 BUTTONS), found 4");
  std::remove(path.c_str());
  EXPECT_FALSE(OpenPort(PortChoice{PortKind::kSim, path}, port, error));
  EXPECT_EQ(error, "sim: " + path + ": No such file or directory");
}

TEST_F(OpenPortTest, AnEvdevDeviceThatCannotBeOpenedSaysWhyAndHowToChooseAnother) {
  OpenedPort port;
  std::string error;
  EXPECT_FALSE(OpenPort(PortChoice{PortKind::kEvdev, "/nonexistent/event3"}, port, error));
  // The reason is a missing file and not a lack of permission, so no permission hint stands
  // between it and the list of choices.
  EXPECT_EQ(error, "evdev: /nonexistent/event3: No such file or directory; choose a backend "
                   "with --port=ADAPTER or PORTMON_PORT=ADAPTER (direct, evdev, evdev:DEVICE, "
                   "sim:FILE, none)");
}

TEST(PortIoTest, AnAdapterAnswersWhenSomeBitReadsZeroAndAPortOfFFOnlyHasNone) {
  fake::ScriptedPort port;
  port.AlwaysRead(0xFF);
  EXPECT_FALSE(AdapterAnswers(port));
  EXPECT_EQ(port.writes(), 1u);
  // A port counts as empty only after 65536 reads that all gave 0xFF, following the single write
  // that starts the timers.
  EXPECT_EQ(port.reads(), 65536u);
  port.ClearBitsFromRead(0x04, 65000);  // a long timer of axis 3 runs out
  EXPECT_TRUE(AdapterAnswers(port));
  // 0xEF has only bit 4 clear, so a held button is enough to show an adapter even when no timer
  // ever runs out.
  port.AlwaysRead(0xEF);  // button 1 held, every timer open
  EXPECT_TRUE(AdapterAnswers(port));
}

TEST(PortIoTest, WithoutAnInstalledBackendEveryReadGivesFF) {
  fake::ScriptedPort port;
  port.AlwaysRead(0x12);
  {
    // Installs the scripted port for this block only; leaving the block puts the earlier set of
    // devices back.
    ScopedDevices installed(Devices{.ports = &port});
    EXPECT_EQ(PortRead(kGamePort), 0x12);
  }
  // The set without a port is back: nothing reaches the scripted port any more.
  ASSERT_EQ(InstalledDevices().ports, nullptr);
  PortWrite(kGamePort, 0);
  EXPECT_EQ(PortRead(kGamePort), 0xFF);
  // The one read is the one made inside the block. The write and the read after it must not have
  // reached the scripted port.
  EXPECT_EQ(port.reads(), 1u);
  EXPECT_EQ(port.writes(), 0u);
}

}  // namespace
}  // namespace platform
