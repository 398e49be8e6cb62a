// Sheet sizes and the four turns of a page.
#include "hpglview/page_layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hpglview {

std::optional<Rect> SheetRect(Paper paper) {
  double width_mm = 0, height_mm = 0;
  switch (paper) {
    case Paper::kA4:
      width_mm = 210, height_mm = 297;
      break;
    case Paper::kA3:
      width_mm = 297, height_mm = 420;
      break;
    case Paper::kLetter:
      width_mm = 215.9, height_mm = 279.4;
      break;
    case Paper::kFit:
      return std::nullopt;
  }
  // The plotter's origin is (0, 0), so the sheet's corner lies at minus the origin's offset; at 40
  // units per mm, A4 spans x from -240 to 8160.
  const double x0 = -kOriginOnSheet.x, y0 = -kOriginOnSheet.y;
  return Rect{x0, y0, x0 + width_mm * kUnitsPerMm, y0 + height_mm * kUnitsPerMm};
}

// Sorting the sides first makes the result independent of how the sheet already lies, so a
// repeated call changes nothing.
Rect Oriented(const Rect& sheet, bool landscape) {
  const double long_side = std::max(sheet.width(), sheet.height());
  const double short_side = std::min(sheet.width(), sheet.height());
  const double width = landscape ? long_side : short_side;
  const double height = landscape ? short_side : long_side;
  return {sheet.x0, sheet.y0, sheet.x0 + width, sheet.y0 + height};
}

std::optional<Paper> ParsePaper(std::string_view name) {
  if (name == "a4" || name == "A4") return Paper::kA4;
  if (name == "a3" || name == "A3") return Paper::kA3;
  if (name == "letter") return Paper::kLetter;
  if (name == "fit") return Paper::kFit;
  return std::nullopt;
}

std::optional<int> NormalRotation(long degrees) {
  if (degrees % 90 != 0) return std::nullopt;
  // The remainder keeps the dividend's sign, so -90 stays -90 until 360 is added, giving 270; the
  // second remainder takes 90 + 360 = 450 back to 90.
  return static_cast<int>(((degrees % 360) + 360) % 360);
}

double PageView::width() const {
  return rotation_deg % 180 == 0 ? area.width() : area.height();
}

double PageView::height() const {
  return rotation_deg % 180 == 0 ? area.height() : area.width();
}

// The braces hold xx, yx, xy, yy, x0, y0, so x's coefficients come first. The offsets put the
// shown page's top-left corner at (0, 0); at 90 degrees that is the area's lower-left corner, with
// X = y - y0 and Y = x - x0.
Affine PageView::ToPage() const {
  const Rect& a = area;
  switch (rotation_deg) {
    case 90:  // up becomes right, right becomes down
      return {0, 1, 1, 0, -a.y0, -a.x0};
    case 180:
      return {-1, 0, 0, 1, a.x1, -a.y0};
    case 270:  // up becomes left, right becomes up
      return {0, -1, -1, 0, a.y1, a.x1};
    default:
      return {1, 0, 0, -1, -a.x0, a.y1};
  }
}

std::array<Point, 4> LabelBoxCorners(const LabelRun& run, double length) {
  const double height = run.height_cm * kUnitsPerCm;
  const double a = run.angle_deg * std::numbers::pi / 180.0;
  const Point along{length * std::cos(a), length * std::sin(a)};
  const Point up{-height * std::sin(a), height * std::cos(a)};
  std::array<Point, 4> corners;
  std::size_t i = 0;
  for (const double u : {0.0, 1.0}) {
    // Corners come out as start below, start top, end below, end top: a zigzag, not a walk round
    // the outline.
    for (const double v : {-0.3, 1.0}) {
      corners[i++] = {run.origin.x + u * along.x + v * up.x, run.origin.y + u * along.y + v * up.y};
    }
  }
  return corners;
}

}  // namespace hpglview
