#include "platform/console/host_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "platform/runtime.h"
#include "testing/terminal_screen.h"

namespace platform {
namespace {

// Everything left to read from `file`, which it closes.
std::string ReadAndClose(std::FILE* file) {
  std::string bytes;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

// Runs `draw` against a console that writes into a pipe, and returns the bytes written.
template <typename Draw>
std::string Capture(bool is_terminal, Draw draw) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::FILE* reader = fdopen(fds[0], "r");
  {
    HostTerminal console(fds[1], is_terminal);
    draw(console);
    console.Flush();
    close(fds[1]);
  }
  return ReadAndClose(reader);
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

// Runs `draw` against a console that writes into an unnamed file, installed as the console of
// the platform procedures, and returns the bytes written.
template <typename Draw>
std::string CaptureInstalled(bool is_terminal, Draw draw) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  {
    HostTerminal console(fileno(file), is_terminal);
    Devices devices;
    devices.console = &console;
    const ScopedDevices installed(devices);
    draw();
    FlushConsole();
  }
  std::rewind(file);
  return ReadAndClose(file);
}

// A field's showings against the console calls they stand for: the same bytes on a file, and
// on a terminal the same screen once the row is painted at its end. Counts cross digit widths
// and the buffer's size, numbers outgrow the field and shrink back, other writes come between.
TEST(TerminalFieldTest, ShowingsWriteWhatTheirConsoleCallsWouldWrite) {
  struct Case {
    const char* name;
    int column;
    const char* lead;
    int width;
    const char* tail;
    std::vector<std::int64_t> values;
    int other_write_every;  // 0: none
  };
  std::vector<std::int64_t> counting(6000);
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::int64_t>(i);
  std::vector<std::int64_t> percentages;
  for (int percent = 0; percent <= 100; ++percent) percentages.insert(percentages.end(), 7, percent);
  const Case kCases[] = {
      {"a count at the row's start", 1, "Z\x84hle...", 10, "", counting, 0},
      {"a percentage", 19, "", 3, "%", percentages, 0},
      {"outgrowing and shrinking", 5, "\xC4", 2, "\xC4",
       {5, 99, 100, 7, -3, -10, 9, 9999999999, 10000000000, 0, 1, 2}, 0},
      {"other writes between", 3, "n=", 4, "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 4},
  };
  for (const bool terminal : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (terminal ? " on a terminal" : " on a file"));
      const auto draw = [&](bool with_field) {
        return CaptureInstalled(terminal, [&] {
          Write("Auswertung l\x84uft");
          {
            ConsoleField field(c.column, c.lead, c.width, c.tail);
            for (std::size_t i = 0; i < c.values.size(); ++i) {
              if (with_field) {
                field.Show(c.values[i]);
              } else {
                if (c.column > 1) GotoColumn(c.column);
                Write(c.lead + FormatField(c.values[i], c.width) + c.tail);
                GotoColumn(1);
              }
              if (c.other_write_every != 0 && i % static_cast<std::size_t>(c.other_write_every) == 1) {
                Write("ab");
                if (i % 3 == 0) LineEnd();
              }
            }
          }
          LineEnd();
        });
      };
      const std::string shown = draw(true);
      const std::string written = draw(false);
      if (terminal) {
        EXPECT_EQ(harness::RenderOnTerminal(shown), harness::RenderOnTerminal(written));
      } else {
        EXPECT_TRUE(shown == written) << shown.size() << " bytes against " << written.size();
      }
    }
  }
}

// The lane stays with the console that granted it: installed elsewhere, a field writes there.
// A signal's write-out takes every showing appended so far.
TEST(TerminalFieldTest, ShowingsGoToTheInstalledConsoleAndASignalWritesThemOut) {
  int first[2];
  int second[2];
  ASSERT_EQ(pipe(first), 0);
  ASSERT_EQ(pipe(second), 0);
  {
    HostTerminal one(first[1], false);
    HostTerminal two(second[1], false);
    Devices devices;
    devices.console = &one;
    const ScopedDevices with_one(devices);
    ConsoleField field(1, "n", 2);
    field.Show(1);
    field.Show(2);
    one.WriteOutAtSignal();
    {
      devices.console = &two;
      const ScopedDevices with_two(devices);
      field.Show(3);
      FlushConsole();
    }
    field.Show(4);
    FlushConsole();
  }
  close(first[1]);
  close(second[1]);
  const auto read_all = [](int fd) {
    std::string bytes;
    char buffer[256];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return bytes;
  };
  // The signal's write-out leaves the buffer as it was: the flush at the end writes it again.
  EXPECT_EQ(read_all(first[0]), "n 1\rn 2\rn 1\rn 2\rn 4\r");
  EXPECT_EQ(read_all(second[0]), "n 3\r");
}

// On a terminal, the row of the console that is no longer installed keeps what the field
// showed there; the showings after the change go to the new console's row.
TEST(TerminalFieldTest, OnATerminalEachConsoleKeepsWhatTheFieldShowedThere) {
  std::FILE* files[2] = {std::tmpfile(), std::tmpfile()};
  ASSERT_NE(files[0], nullptr);
  ASSERT_NE(files[1], nullptr);
  {
    HostTerminal one(fileno(files[0]), true);
    HostTerminal two(fileno(files[1]), true);
    Devices devices;
    devices.console = &one;
    const ScopedDevices with_one(devices);
    ConsoleField field(1, "n", 2);
    for (int value = 1; value <= 100; ++value) field.Show(value);
    devices.console = &two;
    const ScopedDevices with_two(devices);
    for (int value = 101; value <= 200; ++value) field.Show(value);
    one.LineEnd();
    two.LineEnd();
    one.Flush();
    two.Flush();
  }
  std::rewind(files[0]);
  std::rewind(files[1]);
  EXPECT_EQ(harness::RenderOnTerminal(ReadAndClose(files[0])), std::vector<std::string>{"n100"});
  EXPECT_EQ(harness::RenderOnTerminal(ReadAndClose(files[1])), std::vector<std::string>{"n200"});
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
