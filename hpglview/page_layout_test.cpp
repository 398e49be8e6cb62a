/*
 * Checks where sheets lie in plotter units, how a page view turns an area, and how paper names and
 * angles are parsed. The expected values are whole numbers, so points and rectangles are compared
 * exactly, without a tolerance.
 */
#include "hpglview/page_layout.h"

#include <gtest/gtest.h>

namespace hpglview {
namespace {

TEST(PageLayoutTest, StatplotsFrameLiesOnAnUprightA4Sheet) {
  const Rect a4 = *SheetRect(Paper::kA4);
  EXPECT_EQ(a4, (Rect{-240, -500, 8160, 11380}));  // 210 mm by 297 mm
  EXPECT_LT(a4.x0, 0);
  EXPECT_GT(a4.x1, 7923);
  EXPECT_LT(a4.y0, 0);
  EXPECT_GT(a4.y1, 10866);
  EXPECT_EQ(SheetRect(Paper::kFit), std::nullopt);
  EXPECT_EQ(ParsePaper("letter"), Paper::kLetter);
  EXPECT_EQ(ParsePaper("b5"), std::nullopt);
}

TEST(PageLayoutTest, EachTurnPutsTheAreaOntoThePageFromItsTopLeftCorner) {
  // The area's corners (lower left, lower right, upper left) on a page turned clockwise.
  const Rect area{100, 200, 500, 1000};  // 400 wide, 800 high
  // The area is off the origin and not square, so a lost offset or swapped sides would show in the
  // results.
  const struct {
    int rotation;
    double width, height;
    Point lower_left, lower_right, upper_left;
  } kCases[] = {
      {0, 400, 800, {0, 800}, {400, 800}, {0, 0}},
      {90, 800, 400, {0, 0}, {0, 400}, {800, 0}},
      {180, 400, 800, {400, 0}, {0, 0}, {400, 800}},
      {270, 800, 400, {800, 400}, {800, 0}, {0, 400}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.rotation);
    const PageView view{area, c.rotation};
    EXPECT_EQ(view.width(), c.width);
    EXPECT_EQ(view.height(), c.height);
    const Affine m = view.ToPage();
    // Three corners that are not in line fix an affine map completely, so the fourth needs no
    // check.
    EXPECT_EQ(m.Apply({area.x0, area.y0}), c.lower_left);
    EXPECT_EQ(m.Apply({area.x1, area.y0}), c.lower_right);
    EXPECT_EQ(m.Apply({area.x0, area.y1}), c.upper_left);
  }
}

TEST(PageLayoutTest, ALandscapeSheetLiesOnItsSideFromTheSameCorner) {
  const Rect a4 = *SheetRect(Paper::kA4);
  // The long side is 297 * 40 = 11880 units, so x1 = -240 + 11880 = 11640; y1 = -500 + 8400 =
  // 7900.
  EXPECT_EQ(Oriented(a4, true), (Rect{-240, -500, 11640, 7900}));
  EXPECT_EQ(Oriented(Oriented(a4, true), false), a4);
  EXPECT_EQ(Oriented(a4, false), a4);
}

TEST(PageLayoutTest, RotationsAreQuarterTurns) {
  EXPECT_EQ(NormalRotation(90), 90);
  EXPECT_EQ(NormalRotation(-90), 270);
  // More than a full turn wraps round: 450 - 360 = 90.
  EXPECT_EQ(NormalRotation(450), 90);
  EXPECT_EQ(NormalRotation(45), std::nullopt);
}

}  // namespace
}  // namespace hpglview
