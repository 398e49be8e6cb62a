// The statistics file "statistk.vdo": its format, the counting pass and the plotting pass.
//
//   line 1      title (any text)
//   line 2      a whole number in -32768..32767 (checked, otherwise unused)
//   line 3      "*"                       separator of the first record
//   line 4      r1 r2 r3 r4               readings of the first record, columns 1 to 4
//   then per record:  [#marker text]  separator (any text)  r1 r2 r3 r4
#pragma once

#include <string_view>

#include "platform/numbers.h"
#include "platform/text.h"

namespace statplot {

inline constexpr std::string_view kStatisticsFileName = "statistk.vdo";

/// Line 1 of the statistics file, at most 255 characters.
extern platform::Text Title;
/// The records found by the counting pass; at least 1.
extern LongInt RecordCount;
/// The length of one record along the plot's y axis.
extern Word StepWidth;

/// Opens the statistics file, counts its records, reads it again and plots every record:
/// true. A file that cannot be opened, or whose line 3 is not "*", gets its message on the
/// console and leaves the plot file untouched: false. Malformed numbers and a line 2 out of
/// range end the program with runtime error 106 and 201.
bool CountAndPlotStatistics();

/// The step width for `record_count` records: 10464 div count, less 1 when that is above 1.
Word StepWidthFor(LongInt record_count);

/// True for a marker line: a line whose first character is "#".
bool IsMarkerLine(std::string_view line);

}  // namespace statplot
