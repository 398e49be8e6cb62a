// Checks a plot file against the instruction lines the plot program may write.
#pragma once

#include <string>
#include <string_view>

namespace fuzz {

struct PlotSummary {
  int pages = 0;         // InitPlotter sequences
  int frames = 0;        // page frames (the rectangle around the whole page)
  int footers = 0;       // labels at the footer's place and size
  std::size_t lines = 0;
};

/// Checks that `plot` is a sequence of well-formed instruction lines, each ended by CR LF,
/// with every coordinate in 0..65535 written in its shortest form, every page begun by one
/// InitPlotter and closed by one frame. With `complete` false the file may stop anywhere
/// (the rest was never written out); the last, unended line is then only checked as far as
/// it goes. Returns an empty string when all holds, else what broke and where.
std::string CheckPlot(std::string_view plot, bool complete, PlotSummary& summary);

}  // namespace fuzz
