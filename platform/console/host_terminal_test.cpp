#include "platform/console/host_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/runtime.h"

namespace platform {
namespace {

// Runs `draw` against a console that writes into a pipe, and returns the bytes written.
template <typename Draw>
std::string Capture(bool is_terminal, Draw draw) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::FILE* reader = fdopen(fds[0], "r");
  std::string bytes;
  {
    HostTerminal console(fds[1], is_terminal);
    draw(console);
    console.Flush();
    close(fds[1]);
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, reader)) > 0) bytes.append(buffer, got);
  }
  std::fclose(reader);
  return bytes;
}

TEST(TerminalTest, ToAFileEveryUpdateIsWrittenInUtf8) {
  const std::string bytes = Capture(false, [](HostTerminal& console) {
    console.WriteText("Z\x84hle...");
    console.GotoColumn(1);
    console.GotoColumn(19);
    console.WriteText("\xC4\xB3");
    console.GotoColumn(1);
    console.GotoColumn(19);
    console.GotoColumn(120);
    console.LineEnd();
    // Plain bytes go over in blocks: code page 437 bytes among them at every place.
    console.WriteText("ab\x84" "cdefghijklm\x94\x81nopqrstu\xE1vwxyz0123456789\x8E");
    console.LineEnd();
    console.ClearScreen();
  });
  EXPECT_EQ(bytes,
            "Zähle...\r\r\x1b[18C─│\r\r\x1b[18C\r\x1b[119C\n"
            "abäcdefghijklmöünopqrstußvwxyz0123456789Ä\n\x1b[H\x1b[2J");
}

TEST(TerminalTest, OnATerminalInPlaceUpdatesAreCoalescedAndTheLastOneIsPainted) {
  const std::string bytes = Capture(true, [](HostTerminal& console) {
    console.WriteText("Auswertung l\x84uft");
    for (int percent = 0; percent <= 100; ++percent) {
      for (int repeat = 0; repeat < 1000; ++repeat) {
        console.GotoColumn(19);
        std::string field = std::to_string(percent);
        console.WriteText(std::string(3 - field.size(), ' ') + field + "%");
        console.GotoColumn(1);
      }
    }
    console.LineEnd();
  });
  EXPECT_LT(bytes.size(), 20000u);  // 101000 updates, but only a few repaints
  const std::string last_paint = "\rAuswertung läuft  100%\n";
  EXPECT_EQ(bytes.substr(bytes.size() - last_paint.size()), last_paint);
}

TEST(TerminalTest, RowsTooLongToRepaintAreWrittenThrough) {
  const std::string name(100, 'n');
  const std::string bytes = Capture(true, [&](HostTerminal& console) {
    console.WriteText("Schreibe in Datei ");
    console.WriteHostText(name);
    console.LineEnd();
  });
  // Painted once up to the repaint limit, the cursor put back at its end, the rest written on.
  const std::string painted = "Schreibe in Datei " + std::string(62, 'n');
  EXPECT_EQ(bytes, "\r" + painted + "\r\x1b[80C" + std::string(38, 'n') + "\n");
}

TEST(TerminalTest, OnATerminalHostTextAndCodePage437TextOverwriteEachOtherInTheRow) {
  const std::string bytes = Capture(true, [](HostTerminal& console) {
    console.WriteText("ab\x84");
    console.WriteHostText("ü→x");
    console.GotoColumn(5);
    console.WriteText("\xC4");
    console.GotoColumn(2);
    console.WriteHostText("é");
    console.GotoColumn(8);
    console.WriteText("!");
    console.LineEnd();
    // A new row holds nothing of the last one.
    console.GotoColumn(5);
    console.WriteText("z");
    console.LineEnd();
  });
  EXPECT_EQ(bytes, "\raéäü─x !\n\r    z\n");
}

TEST(TerminalTest, AWriteToAClosedReaderSetsTheStatus) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  signal(SIGPIPE, SIG_IGN);
  HostTerminal console(fds[1], false);
  console.WriteText("gone");
  console.Flush();
  EXPECT_EQ(console.Status(), EPIPE);
  close(fds[1]);
}

TEST(TerminalTest, AWriteToAFullDiskSetsTheStatusOfAFullDisk) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  // The assertion leaves the test only when nothing was opened.
  // cppcheck-suppress resourceLeak
  ASSERT_GE(full, 0) << "/dev/full";
  HostTerminal console(full, false);
  console.WriteText("no room");
  console.Flush();
  EXPECT_EQ(console.Status(), kDiskFull);
  close(full);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(TerminalTest, ShowsCodePage437InTheTerminalsCharacterSet) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    HostTerminal console(fds[1], false, "ISO-8859-1");
    console.WriteText("Z\x84hle \x99\x9A\xE1 \xC4");
    console.Flush();
  }
  close(fds[1]);
  char buffer[64];
  const ssize_t got = read(fds[0], buffer, sizeof buffer);
  close(fds[0]);
  // Latin-1 has the umlauts and sharp s; the box-drawing line is approximated or replaced.
  const std::string bytes(buffer, static_cast<std::size_t>(got));
  EXPECT_EQ(bytes.substr(0, 10), "Z\xE4hle \xD6\xDC\xDF ");
  EXPECT_EQ(bytes.size(), 11u);
}

}  // namespace
}  // namespace platform
