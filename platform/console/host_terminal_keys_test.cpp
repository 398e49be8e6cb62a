// Terminal keys from a pipe: what stdin gives when it is not a terminal.
#include "platform/console/host_terminal_keys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include <string_view>

#include "platform/fakes/fake_console.h"
#include "platform/fakes/fake_devices.h"

namespace platform {
namespace {

class TerminalKeysTest : public testing::Test {
 protected:
  TerminalKeysTest() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    reader_ = fds[0];
    writer_ = fds[1];
  }
  ~TerminalKeysTest() override {
    close(reader_);
    if (writer_ >= 0) close(writer_);
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void EndInput() {
    close(writer_);
    writer_ = -1;
  }

  int reader_ = -1;
  int writer_ = -1;
};

TEST_F(TerminalKeysTest, KeysArriveDecodedAndAKeyTestTakesNothing) {
  HostTerminalKeys keys(reader_);
  EXPECT_FALSE(keys.EnterRawMode());  // a pipe is no terminal
  EXPECT_FALSE(keys.KeyPressed());
  Type("q\x1b[D");
  EXPECT_TRUE(keys.KeyPressed());
  EXPECT_TRUE(keys.KeyPressed());
  EXPECT_EQ(keys.ReadKey(), 'q');
  EXPECT_EQ(keys.ReadKey(), 0);
  EXPECT_TRUE(keys.KeyPressed()) << "the scan code waits right after the 0";
  EXPECT_EQ(keys.ReadKey(), 75);
  EXPECT_FALSE(keys.KeyPressed());
}

TEST_F(TerminalKeysTest, AtTheEndOfInputEverySecondKeyTestFindsCtrlZ) {
  HostTerminalKeys keys(reader_);
  Type("a");
  EndInput();
  EXPECT_EQ(keys.ReadKey(), 'a');
  EXPECT_TRUE(keys.KeyPressed());
  EXPECT_EQ(keys.ReadKey(), HostTerminalKeys::kEndOfInputKey);
  // A loop that drops waiting keys ends, and a wait for the next key ends too.
  int dropped = 0;
  while (keys.KeyPressed()) {
    keys.ReadKey();
    ASSERT_LT(++dropped, 5);
  }
  EXPECT_TRUE(keys.KeyPressed());
  EXPECT_EQ(keys.ReadKey(), HostTerminalKeys::kEndOfInputKey);
  EXPECT_EQ(keys.ReadKey(), HostTerminalKeys::kEndOfInputKey) << "reading never blocks";
}

TEST_F(TerminalKeysTest, AJoinedSourceAddsItsKeysWholeAfterTheTerminals) {
  HostTerminalKeys keys(reader_);
  fake::ScriptedKeys window;
  keys.Join(&window);
  window.Push({0, 59});
  Type("x");
  EXPECT_TRUE(keys.KeyPressed());
  EXPECT_EQ(keys.ReadKey(), 'x');
  EXPECT_EQ(keys.ReadKey(), 0);
  EXPECT_EQ(keys.ReadKey(), 59);
  EXPECT_FALSE(keys.KeyPressed());
  keys.Join(nullptr);
  window.Push({27});
  EXPECT_FALSE(keys.KeyPressed());
}

// Closes a descriptor when the test ends, also when an assertion ends it early.
struct ClosesAtEnd {
  int fd;
  ~ClosesAtEnd() {
    if (fd >= 0) close(fd);
  }
};

TEST(TerminalRawModeTest, KeysComeOneByOneUnechoedWhileCtrlCAndLineEndsKeepWorking) {
  const ClosesAtEnd master_fd{posix_openpt(O_RDWR | O_NOCTTY)};
  const int master = master_fd.fd;
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const ClosesAtEnd terminal_fd{open(ptsname(master), O_RDWR | O_NOCTTY)};
  const int terminal = terminal_fd.fd;
  ASSERT_GE(terminal, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(terminal, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);

  HostTerminalKeys keys(terminal);
  ASSERT_TRUE(keys.EnterRawMode());
  termios raw{};
  ASSERT_EQ(tcgetattr(terminal, &raw), 0);
  EXPECT_FALSE(raw.c_lflag & ICANON);
  EXPECT_FALSE(raw.c_lflag & ECHO);
  EXPECT_FALSE(raw.c_iflag & ICRNL) << "Enter must arrive as 13";
  EXPECT_FALSE(raw.c_iflag & IXON) << "Ctrl-S must arrive as a key";
  EXPECT_TRUE(raw.c_lflag & ISIG) << "Ctrl-C must still interrupt";
  EXPECT_TRUE(raw.c_oflag & OPOST) << "a line end must still return to column 1";
  EXPECT_TRUE(raw.c_oflag & ONLCR);

  // A key needs no Enter, and Enter is 13.
  ASSERT_EQ(write(master, "k\r", 2), 2);
  EXPECT_EQ(keys.ReadKey(), 'k');
  EXPECT_EQ(keys.ReadKey(), 13);

  RestoreTerminalMode();
  termios after{};
  ASSERT_EQ(tcgetattr(terminal, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// A terminal that hangs up reads as empty, like the end of a file; in raw mode that is a lost
// console, not the end-of-input key (which would end a wait for a key as if one was pressed).
class TerminalHangUpTest : public fake::FakeDevicesTest {};

TEST_F(TerminalHangUpTest, AHungUpTerminalEndsWithRuntimeError5) {
  ClosesAtEnd master_fd{posix_openpt(O_RDWR | O_NOCTTY)};
  ASSERT_GE(master_fd.fd, 0);
  ASSERT_EQ(grantpt(master_fd.fd), 0);
  ASSERT_EQ(unlockpt(master_fd.fd), 0);
  const ClosesAtEnd terminal{open(ptsname(master_fd.fd), O_RDWR | O_NOCTTY)};
  ASSERT_GE(terminal.fd, 0);
  HostTerminalKeys keys(terminal.fd);
  ASSERT_TRUE(keys.EnterRawMode());
  ASSERT_EQ(write(master_fd.fd, "k", 1), 1);
  EXPECT_EQ(keys.ReadKey(), 'k');
  close(master_fd.fd);  // the hang-up
  master_fd.fd = -1;
  EXPECT_HALTS_WITH(keys.KeyPressed(), 5);
  EXPECT_HALTS_WITH(keys.ReadKey(), 5);
}

}  // namespace
}  // namespace platform
