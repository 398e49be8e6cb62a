// The four temperature curves: one short stroke per column and record, the progress in per
// cent, and the page breaks.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/numbers.h"

namespace statplot {

/// A reading in degrees Celsius. One whose text has at most one digit after the point is
/// held exactly, in tenths; any other as the value read.
struct Reading {
  Reading() = default;
  Reading(double degrees) : value(degrees) {}  // NOLINT(google-explicit-constructor)
  static Reading InTenths(std::int32_t tenths) {
    Reading reading;
    reading.in_tenths = true;
    reading.tenths = tenths;
    return reading;
  }

  bool in_tenths = false;
  std::int32_t tenths = 0;  // when in_tenths
  double value = 0.0;       // otherwise
};

/// A record's four readings, for columns 1 to 4.
using Readings = std::array<Reading, 4>;

/// Where the current record's strokes begin along y; 401 at the start of every page.
extern Word PlotY;
/// The records plotted so far in this run.
extern LongInt RecordsDrawn;

/// Initialises the plotter with the width of PenWidth3 and shows "Auswertung läuft".
void StartPlot();

/// Plots one record: its marker line first when `marker_line` is not empty, then the progress,
/// then one stroke per column; a full page is closed with its frame and title. A reading of
/// 40 degrees or more leaves a gap; one so far below zero that x would pass 65535 ends the
/// program with runtime error 201.
void PlotRecord(const Readings& readings, std::string_view marker_line);

/// Closes the last page with its frame and the footer.
void FinishPlot();

/// The x of `reading` in a column whose zero line lies at `zero_line_x`: C - 40 v, rounded
/// halves away from zero. False when it lies outside 0..65535.
bool ReadingToX(double reading, Word zero_line_x, Word& x);

}  // namespace statplot
