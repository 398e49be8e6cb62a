/*
 * Runs the console calls against fake devices and compares the screen, error output, flush count
 * and sleeps they leave behind. The fixture adds nothing of its own; console_, process_ and clock_
 * come from its base. Calls that end the program are wrapped in EXPECT_HALTS_WITH, and the devices
 * are read afterwards.
 */
#include "platform/console/console.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/fakes/fake_devices.h"
#include "platform/runtime.h"

namespace platform {
namespace {

class ConsoleTest : public fake::FakeDevicesTest {};

TEST_F(ConsoleTest, FieldsAlignRightAndWidenForLargeNumbers) {
  const struct {
    std::int64_t value;
    int width;
    const char* text;
  } kCases[] = {{5, 10, "         5"}, {12345, 4, "12345"}, {0, 0, "0"}, {-12, 4, " -12"}};
  for (const auto& c : kCases) EXPECT_EQ(FormatField(c.value, c.width), c.text);
}

TEST_F(ConsoleTest, BooleansAndColumnsAsTheScreenShowsThem) {
  Write("Auswertung");
  GotoColumn(19);
  WriteNumber(7, 3);
  Write("%");
  GotoColumn(1);
  WriteBool(true, 6);
  WriteBool(false);
  LineEnd();
  // TRUE in width 6 plus FALSE covers columns 1 to 11, hiding all ten letters written first; 7 in
  // width 3 from column 19 lands in column 21.
  EXPECT_EQ(console_.Screen(), "  TRUEFALSE         7%");
  EXPECT_EQ(CurrentRow(), 2);
}

TEST_F(ConsoleTest, AFailedWriteEndsWithTheRuntimeErrorOfItsStatus) {
  console_.FailWrites(EPIPE);
  EXPECT_HALTS_WITH(WriteLine("lost"), EPIPE);
  // The console is gone, so the report goes to the error output.
  EXPECT_EQ(process_.error_output, "Runtime error " + std::to_string(EPIPE) + " at console:write.\n");
}

TEST_F(ConsoleTest, RuntimeErrorReportsOnALineOfItsOwn) {
  Write("Z\x84hle...");
  // Back at column 1 the row still holds text, so the report has to start a new row instead of
  // overwriting it.
  GotoColumn(1);
  EXPECT_HALTS_WITH(RuntimeError(106, "statistk.vdo:4:7"), 106);
  EXPECT_EQ(console_.Screen(), "Zähle...\nRuntime error 106 at statistk.vdo:4:7.");
  EXPECT_EQ(process_.error_output, "");
}

TEST_F(ConsoleTest, PausesAndKeyTestsShowWhatWasWrittenFirst) {
  // A pause too short to be seen leaves the console as it is.
  const struct {
    Word ms;
    int flushes;
  } kCases[] = {{1000, 1}, {50, 1}, {49, 0}, {10, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ms);
    Write("x");
    // The flush count runs on across cases, so only its growth is compared.
    const int before = console_.flushes();
    clock_.sleeps_ms.clear();
    Delay(c.ms);
    EXPECT_EQ(console_.flushes(), before + c.flushes);
    EXPECT_EQ(clock_.sleeps_ms, std::vector<std::uint32_t>{c.ms});
  }
  Write("x");
  const int before = console_.flushes();
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(console_.flushes(), before + 1);
}

}  // namespace
}  // namespace platform
