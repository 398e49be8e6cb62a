/*
 * Draws on in-memory screens and checks the result by counting the pixels of one colour or reading
 * single ones back. Each shape has a colour of its own on its screen, so a count sees that shape
 * alone.
 */
#include "platform/graphics/framebuffer.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

int CountColour(const Framebuffer& screen, Byte colour) {
  int count = 0;
  for (Byte pixel : screen.pixels()) count += pixel == colour;
  return count;
}

TEST(FramebufferTest, ThePaletteIsTheVgaOneAndHigherNumbersWrapModulo16) {
  EXPECT_EQ(PaletteRgb(0), 0x000000u);
  EXPECT_EQ(PaletteRgb(2), 0x00AA00u);   // green
  EXPECT_EQ(PaletteRgb(3), 0x00AAAAu);   // cyan
  EXPECT_EQ(PaletteRgb(4), 0xAA0000u);   // red
  EXPECT_EQ(PaletteRgb(5), 0xAA00AAu);   // magenta
  EXPECT_EQ(PaletteRgb(15), 0xFFFFFFu);
  // 21 % 16 is 5 and 255 % 16 is 15, so both wrap onto entries checked above.
  EXPECT_EQ(PaletteRgb(21), PaletteRgb(5));
  EXPECT_EQ(PaletteRgb(255), PaletteRgb(15));
}

TEST(FramebufferTest, DotsOutsideTheScreenAreLeftOut) {
  Framebuffer screen;
  const struct { int x, y; } kOutside[] = {{-1, 0}, {0, -1}, {640, 0}, {0, 480}, {-32768, 32767}};
  for (const auto& p : kOutside) screen.PutDot(p.x, p.y, 7);
  EXPECT_FALSE(screen.TakeChanged());
  EXPECT_EQ(CountColour(screen, 7), 0);
  screen.PutDot(639, 479, 7);
  EXPECT_TRUE(screen.TakeChanged());
  EXPECT_EQ(screen.At(639, 479), 7);
  // The call two lines up cleared the flag and nothing was drawn since.
  EXPECT_FALSE(screen.TakeChanged());
}

TEST(FramebufferTest, LinesIncludeBothEndsAndAreClippedToTheScreen) {
  Framebuffer screen;
  screen.Line(5, 0, 5, 480, 9);  // one below the last row
  EXPECT_EQ(CountColour(screen, 9), 480);
  EXPECT_EQ(screen.At(5, 0), 9);
  EXPECT_EQ(screen.At(5, 479), 9);

  // Of x = -10 to 10 only columns 0 to 10 remain, 11 pixels. The line recolours (5, 10), so colour
  // 9 had to be counted before it.
  screen.Line(-10, 10, 10, 10, 3);  // horizontal, half off the left edge
  EXPECT_EQ(CountColour(screen, 3), 11);

  screen.Line(0, 0, 3, 3, 4);  // diagonal
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(screen.At(i, i), 4);

  Framebuffer far;
  // Every point has x equal to y, so the 480 rows limit what stays visible, not the 640 columns.
  far.Line(-32768, -32768, 32767, 32767, 1);  // a diagonal through the whole screen
  EXPECT_EQ(CountColour(far, 1), 480);
  far.Line(700, 0, 700, 479, 2);
  EXPECT_EQ(CountColour(far, 2), 0);
}

}  // namespace
}  // namespace platform
