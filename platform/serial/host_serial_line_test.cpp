// The real serial line on a pseudo-terminal: settings on and back, the lock, the controlling
// terminal, a device that goes away.
#include "platform/serial/host_serial_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {
namespace {

// A pseudo-terminal whose device side stays open here, so its settings can be read.
class PseudoTerminal {
 public:
  // A failure leaves path_ empty instead of reporting it, because gtest's ASSERT macros cannot be
  // used in a constructor; tests assert on path() before going on. The device side can be opened
  // only after grantpt and unlockpt. O_NOCTTY keeps either side from becoming the test process's
  // own controlling terminal.
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) return;
    path_ = name;
    device_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~PseudoTerminal() {
    CloseMaster();
    if (device_ >= 0) close(device_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& path() const { return path_; }
  int master() const { return master_; }
  termios Settings() const {
    termios t{};
    tcgetattr(device_, &t);
    return t;
  }
  // Hangs up the device side. Resetting master_ to -1 lets the destructor call this again without
  // closing a descriptor number that has since been reused.
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int device_ = -1;
  std::string path_;
};

// Compares field by field because a memcmp of the whole struct would also take in padding. The
// separate speed fields are left out.
bool Same(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(HostSerialLineTest, SetsTheLineRawWithTheChosenSettingsAndPutsItBack) {
  const struct {
    LineSettings settings;
    tcflag_t cflag_set, iflag_set;
    speed_t speed;
  } kCases[] = {
      // (A pseudo-terminal keeps no parity, so parity is not among the flags checked.)
      {{9600, 8, Parity::kNone, 1, FlowControl::kQuery}, CS8 | CREAD | CLOCAL, 0, B9600},
      {{19200, 8, Parity::kEven, 2, FlowControl::kXonXoff}, CS8 | CSTOPB, IXON, B19200},
      {{2400, 8, Parity::kOdd, 1, FlowControl::kRtsCts}, CS8 | CRTSCTS, 0,
       B2400},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.settings.baud);
    PseudoTerminal pty;
    ASSERT_FALSE(pty.path().empty());
    const termios before = pty.Settings();
    {
      // The inner block ends the line's life before the last check: its destructor is what puts
      // the saved settings back.
      const OpenedLine opened = OpenSerialLine(pty.path(), c.settings);
      ASSERT_NE(opened.line, nullptr) << static_cast<int>(opened.problem);
      const termios t = pty.Settings();
      EXPECT_EQ(t.c_cflag & c.cflag_set, c.cflag_set);
      EXPECT_EQ(t.c_iflag & c.iflag_set, c.iflag_set);
      const tcflag_t flow_flags = IXON | IXOFF;
      // The check above only proves that wanted bits are on; this one also proves that unwanted
      // flow control is off. For kQuery both IXON and IXOFF must be 0, for kXonXoff only IXON may
      // be set.
      EXPECT_EQ(t.c_iflag & flow_flags, c.iflag_set & flow_flags);
      EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
      EXPECT_EQ(t.c_oflag & OPOST, 0u);
      EXPECT_EQ(cfgetospeed(&t), c.speed);
    }
    EXPECT_TRUE(Same(pty.Settings(), before));
  }
}

TEST(HostSerialLineTest, WhatCannotBeOpened) {
  PseudoTerminal pty;
  ASSERT_FALSE(pty.path().empty());
  // Has to stay alive through the next check, since closing the line releases its lock. The lock
  // belongs to the open file description, so a second open conflicts even within one process.
  const OpenedLine first = OpenSerialLine(pty.path(), {});
  ASSERT_NE(first.line, nullptr);
  EXPECT_EQ(OpenSerialLine(pty.path(), {}).problem, OpenProblem::kBusy);
  EXPECT_EQ(OpenSerialLine("/dev/null", {}).problem, OpenProblem::kNotATerminal);
  const OpenedLine missing = OpenSerialLine("/dev/no-such-serial-device", {});
  EXPECT_EQ(missing.problem, OpenProblem::kCannotOpen);
  EXPECT_EQ(missing.error_number, ENOENT);
  LineSettings odd_speed;
  // SpeedFor has no entry for this rate and returns B0, so the open is refused before the
  // terminal's settings are touched.
  odd_speed.baud = 12345;
  // A second terminal is needed because the lock is tested before the speed: on the first one the
  // result would be kBusy.
  PseudoTerminal other;
  EXPECT_EQ(OpenSerialLine(other.path(), odd_speed).problem, OpenProblem::kSettingsRefused);
}

TEST(HostSerialLineTest, TheDeviceDoesNotBecomeTheControllingTerminal) {
  PseudoTerminal pty;
  ASSERT_FALSE(pty.path().empty());
  // Runs in a child because setsid would otherwise detach the test runner itself from its session.
  // The child leaves only through _exit, so it never returns into the remaining tests, and its
  // exit code tells which step failed: 3 for setsid, 4 for the open, 5 for a terminal gained.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A session leader without a terminal would take the first terminal it opens.
    if (setsid() < 0) _exit(3);
    const OpenedLine opened = OpenSerialLine(pty.path(), {});
    if (opened.line == nullptr) _exit(4);
    // Opening /dev/tty succeeds only for a process that has a controlling terminal, so failure is
    // the wanted outcome and maps to exit code 0.
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    _exit(tty < 0 ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HostSerialLineTest, ReadsWritesAndAVanishedDevice) {
  PseudoTerminal pty;
  ASSERT_FALSE(pty.path().empty());
  const OpenedLine opened = OpenSerialLine(pty.path(), {});
  ASSERT_NE(opened.line, nullptr);
  SerialLine& line = *opened.line;

  const LineResult wrote = line.Write("\x1b.B", 2000);
  EXPECT_EQ(wrote.status, LineStatus::kDone);
  EXPECT_EQ(wrote.bytes, 3u);
  std::array<char, 8> got{};
  ASSERT_EQ(read(pty.master(), got.data(), got.size()), 3);
  EXPECT_EQ(std::string(got.data(), 3), "\x1b.B");

  ASSERT_EQ(write(pty.master(), "1024\r", 5), 5);
  std::string answer;
  // One read may return fewer bytes than were sent, so the pieces are joined until five have
  // arrived.
  while (answer.size() < 5) {
    const LineResult r = line.Read(got, 2000);
    ASSERT_EQ(r.status, LineStatus::kDone);
    answer.append(got.data(), r.bytes);
  }
  EXPECT_EQ(answer, "1024\r");  // raw: the CR is not turned into a line feed
  // With a timeout of 0 the line still tries one read, finds nothing and gives up without waiting.
  EXPECT_EQ(line.Read(got, 0).status, LineStatus::kTimedOut);

  EXPECT_EQ(line.Unsent().status, LineStatus::kDone);
  pty.CloseMaster();
  EXPECT_EQ(line.Unsent().status, LineStatus::kFailed);  // queued bytes are not "all sent"
  // The failure comes from the write call itself, so the 2000 ms are not waited out.
  EXPECT_EQ(line.Write("PU;", 2000).status, LineStatus::kFailed);
  // A hang-up can show as a read of 0 bytes or as an error; Transfer turns both into kFailed.
  EXPECT_EQ(line.Read(got, 2000).status, LineStatus::kFailed);
}

}  // namespace
}  // namespace platform
