// Everything on a plot page that is not a curve: the frame with the four temperature columns,
// their scales and grid, the marker lines, the page title and the footer.
//
// Coordinates are plotter units. A page spans x 0..7923 and y 0..10866; time runs along y.
// Column k (1..4) has the offset a = 1980 (k - 1) and shows v degrees at x = a + 1750 - 40 v:
//
//   x:  a+150   a+550   a+950   a+1350   a+1750
//       40 C    30 C    20 C    10 C     0 C (zero line)
#pragma once

#include <string_view>

#include "platform/numbers.h"
#include "platform/text.h"

namespace statplot {

/// The width of a temperature column, and the x of its zero line within it.
inline constexpr Word kColumnWidth = 1980;
inline constexpr Word kZeroLineOffset = 1750;

/// The x of the zero line of column `column` (0..3): 1750, 3730, 5710, 7690.
constexpr Word ZeroLineX(int column) {
  return static_cast<Word>(kColumnWidth * column + kZeroLineOffset);
}

/// Marker labels drawn in this run; the next one stands 60 units further along x. Set to 0 by
/// the evaluation before the statistics file is read; page breaks do not reset it.
extern Word MarkerCount;

/// The frame, scales and grid of one page. Leaves pen 1 and the width of PenWidth1 in force.
void DrawPageFrame();

/// Draws the marker `line` (first character "#") across all four columns at `y` and labels it
/// with its text. Selects no pen; leaves the width of PenWidth2 in force.
void DrawMarker(std::string_view line, Word y);

/// The title of a full page, with pen 2.
void DrawPageTitle();

/// The footer of the last page, with pen 2: the title, " bis ", today's date and a credit.
void DrawFooter();

/// `text` with every "$", the label terminator, replaced by a blank.
platform::Text LabelText(std::string_view text);

}  // namespace statplot
