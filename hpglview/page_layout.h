// Where a page lies: the sheet of paper under the plotter's pen, or the bounding box of the
// drawing, turned by a quarter turn or more, and the mapping of plotter units onto it.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "hpglview/plotter.h"

namespace hpglview {

/// The paper a page is drawn on; kFit is the bounding box of the page's drawing.
enum class Paper { kA4, kA3, kLetter, kFit };

/// The plotter's origin lies this far right of and above the sheet's lower-left corner, so
/// statplot's frame (0..7923 by 0..10866 units) lies on an upright A4 sheet.
inline constexpr Point kOriginOnSheet{240, 500};

/// The sheet of a paper in plotter units (upright, short side along x); nullopt for kFit.
std::optional<Rect> SheetRect(Paper paper);

/// The sheet laid on its side for landscape pages (long side along x) or standing upright,
/// its lower-left corner kept where it is.
Rect Oriented(const Rect& sheet, bool landscape);

/// The corners of a label run's box: `length` units along its baseline, up to its capitals and
/// 0.3 of their height below the baseline for descenders.
std::array<Point, 4> LabelBoxCorners(const LabelRun& run, double length);

/// "a4", "a3", "letter" or "fit"; nullopt for any other text.
std::optional<Paper> ParsePaper(std::string_view name);

/// An affine map (X, Y) = (xx x + xy y + x0, yx x + yy y + y0).
struct Affine {
  double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
  Point Apply(Point p) const { return {xx * p.x + xy * p.y + x0, yx * p.x + yy * p.y + y0}; }
};

/// One page as it is shown: an area of the plotter's drawing, turned clockwise by
/// `rotation_deg` (0, 90, 180 or 270).
struct PageView {
  Rect area;
  int rotation_deg = 0;

  /// The shown page's size in plotter units: the area's, with width and height swapped by
  /// a quarter turn.
  double width() const;
  double height() const;
  /// Maps plotter units onto the shown page in plotter units, y downwards, (0, 0) at its
  /// top-left corner.
  Affine ToPage() const;
};

/// 0, 90, 180 or 270 from a whole number of degrees, any multiple of 90 (negative ones too).
std::optional<int> NormalRotation(long degrees);

}  // namespace hpglview
