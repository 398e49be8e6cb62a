// The two passes over the statistics file.
#include "statplot/statistics_file.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "platform/files/text_file.h"
#include "platform/runtime.h"
#include "statplot/curves.h"

namespace statplot {

platform::Text Title;
LongInt RecordCount = 0;
Word StepWidth = 0;

namespace {

platform::TextFile StatisticsFile;

void ReadTextLine(platform::Text& line) {
  StatisticsFile.ReadLine(line);
  platform::CheckIo(StatisticsFile, "reading a line");
}

platform::Text ReadTextLine() {
  platform::Text line;
  ReadTextLine(line);
  return line;
}

// The marker line of the plotting pass, kept from record to record so that reading one
// allocates nothing.
platform::Text g_line;

// The line read next is a marker line: it begins with "#" (an empty line never does).
bool NextIsMarkerLine() {
  const bool marker = StatisticsFile.NextIs('#');
  platform::CheckIo(StatisticsFile, "reading a line");
  return marker;
}

// Inline: every record skips two or three lines.
[[gnu::always_inline]] inline void SkipRestOfLine() {
  StatisticsFile.SkipLine();
  platform::CheckIo(StatisticsFile, "skipping a line");
}

std::string FilePosition() {
  return std::string(kStatisticsFileName) + ":" + std::to_string(StatisticsFile.LineNumber()) +
         ":" + std::to_string(StatisticsFile.ColumnNumber());
}

/// Reads four readings that are not the common line, and skips the rest of their line.
[[gnu::noinline]] Readings ReadOtherReadings() {
  Readings readings{};
  std::array<std::int32_t, 4> line{};
  if (StatisticsFile.ReadShortDecimals(line)) {  // short readings, read in the buffer
    for (std::size_t i = 0; i < readings.size(); ++i) readings[i] = Reading::InTenths(line[i]);
    SkipRestOfLine();
    return readings;
  }
  for (Reading& reading : readings) {
    std::int32_t tenths = 0;
    double value = 0.0;
    if (StatisticsFile.ReadTenths(tenths, value)) {
      reading = Reading::InTenths(tenths);  // read in the buffer: the status is as it was
    } else {
      platform::CheckIo(StatisticsFile, "reading a number");
      reading = value;
    }
  }
  SkipRestOfLine();
  return readings;
}

/// Reads four readings and skips the rest of their line.
Readings ReadReadings() {
  std::array<std::int32_t, 4> line{};
  if (!StatisticsFile.ReadFourTenthsLine(line)) return ReadOtherReadings();
  // The common line, read whole in the buffer.
  return {Reading::InTenths(line[0]), Reading::InTenths(line[1]), Reading::InTenths(line[2]),
          Reading::InTenths(line[3])};
}

/// Reads four readings, for their form only, and skips the rest of their line.
void CheckReadings() {
  if (StatisticsFile.SkipFourTenthsLine()) return;
  if (StatisticsFile.SkipShortDecimals(4)) {
    SkipRestOfLine();
    return;
  }
  ReadOtherReadings();
}

/// Lines 1 and 2: the title, and the number that is only checked for its range.
void ReadHeader() {
  Title = ReadTextLine();
  const std::int64_t value = StatisticsFile.ReadInteger();
  platform::CheckIo(StatisticsFile, "reading line 2");
  if (value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max()) {
    platform::RuntimeError(platform::kRangeCheckError,
                           FilePosition() + " (line 2 number outside -32768..32767)");
  }
  SkipRestOfLine();
}

void CloseStatisticsFile() {
  StatisticsFile.Close();
  platform::CheckIo(StatisticsFile, "closing");
}

void CountRecords() {
  // "Zähle..." and the count right-aligned in 10 columns, written over in place.
  platform::ConsoleField counting(1, platform::Cp437("Zähle..."), 10);
  ReadHeader();
  RecordCount = 0;
  do {
    // The count shown is that of the records before this one; the next one writes over it.
    counting.Show(RecordCount);
    // A separator line, or a marker line and the separator after it: read, not kept.
    if (NextIsMarkerLine()) SkipRestOfLine();
    SkipRestOfLine();
    CheckReadings();
    if (RecordCount == std::numeric_limits<LongInt>::max()) {
      platform::RuntimeError(platform::kRangeCheckError, FilePosition() + " (record count)");
    }
    ++RecordCount;
  } while (!StatisticsFile.Eof());
  platform::LineEnd();
}

bool PlotRecords() {
  StatisticsFile.Reset();
  platform::CheckIo(StatisticsFile, "opening again");
  ReadHeader();
  if (ReadTextLine() != "*") {
    platform::WriteLine("FEHLER beim Einlesen der Daten");
    return false;
  }
  StepWidth = StepWidthFor(RecordCount);
  platform::Write("Schrittweite = ");
  platform::WriteNumber(StepWidth);
  platform::LineEnd();

  StartPlot();
  // A logger still appending between the passes: the plot is the snapshot that was counted,
  // so the step width fits it and the percentage never passes 100.
  LongInt records_read = 0;
  do {
    const Readings readings = ReadReadings();
    // A marker line after the readings belongs to this record; the line after it is the
    // next record's separator and is never taken as a marker.
    const bool marked = NextIsMarkerLine();
    if (marked) ReadTextLine(g_line);
    SkipRestOfLine();
    PlotRecord(readings, marked ? std::string_view(g_line) : std::string_view());
    ++records_read;
  } while (records_read < RecordCount && !StatisticsFile.Eof());
  FinishPlot();
  return true;
}

}  // namespace

Word StepWidthFor(LongInt record_count) {
  LongInt step = 10464 / record_count;
  if (step > 1) --step;
  return static_cast<Word>(step);  // 0..10463
}

bool IsMarkerLine(std::string_view line) { return !line.empty() && line.front() == '#'; }

bool CountAndPlotStatistics() {
  StatisticsFile.Assign(std::string(kStatisticsFileName));
  StatisticsFile.Reset();
  if (StatisticsFile.TakeStatus() != 0) {
    platform::WriteLine(platform::Cp437("FEHLER beim Öffnen der Statistik-Datei"));
    return false;
  }
  platform::WriteLine();
  CountRecords();
  const bool plotted = PlotRecords();
  CloseStatisticsFile();
  return plotted;
}

}  // namespace statplot
