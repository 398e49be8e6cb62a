#include "hpglview/viewer.h"

#include <gtest/gtest.h>

#include <string>

namespace hpglview {
namespace {

// Three pages, each a frame of 7923 by 10866 units as statplot draws it.
std::vector<PageDrawing> ThreePages() {
  std::string plot;
  for (int i = 0; i < 3; ++i) plot += "IN;SP1;PA0,0;PD;PA7923,0,7923,10866,0,10866,0,0;PU;PG;";
  return ReadPages(plot, ViewOptions{}, nullptr);
}

class ViewerTest : public ::testing::Test {
 protected:
  ViewerTest() : viewer_("plot.plt", ViewOptions{}) {
    viewer_.SetPages(ThreePages());
    viewer_.Resize(436, 610);  // A4 at 1 pixel per 20 units, with 8 pixels around it
  }
  Viewer viewer_;
};

TEST_F(ViewerTest, PagesTurnWithTheKeysAndTheTitleSaysWhere) {
  EXPECT_EQ(viewer_.Title(), "plot.plt - page 1 of 3 - 100 %");
  const struct {
    ViewerKey key;
    int page;
  } kSteps[] = {
      {ViewerKey::kNextPage, 1},     {ViewerKey::kNextPage, 2},  {ViewerKey::kNextPage, 2},
      {ViewerKey::kPreviousPage, 1}, {ViewerKey::kFirstPage, 0}, {ViewerKey::kPreviousPage, 0},
      {ViewerKey::kLastPage, 2},     {ViewerKey::kLeft, 1},      {ViewerKey::kRight, 2},
  };
  for (const auto& step : kSteps) {
    EXPECT_TRUE(viewer_.Key(step.key));
    EXPECT_EQ(viewer_.page_index(), step.page);
  }
  EXPECT_EQ(viewer_.Title(), "plot.plt - page 3 of 3 - 100 %");
  EXPECT_FALSE(viewer_.Key(ViewerKey::kQuit));
}

TEST_F(ViewerTest, ZoomTurnAndFit) {
  const double fitted = viewer_.Scale();
  EXPECT_NEAR(fitted, 0.05, 1e-9);
  viewer_.Key(ViewerKey::kZoomIn);
  viewer_.Key(ViewerKey::kZoomIn);
  EXPECT_EQ(viewer_.Title(), "plot.plt - page 1 of 3 - 156 %");
  // Zoomed in, the arrows move the page rather than turning pages.
  viewer_.Key(ViewerKey::kRight);
  EXPECT_EQ(viewer_.page_index(), 0);
  viewer_.Wheel(-2, 10, 10);
  EXPECT_EQ(viewer_.Title(), "plot.plt - page 1 of 3 - 100 %");
  viewer_.Key(ViewerKey::kZoomOut);
  viewer_.Key(ViewerKey::kFit);
  EXPECT_DOUBLE_EQ(viewer_.Scale(), fitted);
  // A quarter turn lays the sheet on its side, fitted anew.
  viewer_.Key(ViewerKey::kTurn);
  EXPECT_EQ(viewer_.CurrentView().rotation_deg, 90);
  EXPECT_NEAR(viewer_.Scale(), 420.0 / 11880, 1e-9);
  for (int i = 0; i < 3; ++i) viewer_.Key(ViewerKey::kTurn);
  EXPECT_EQ(viewer_.CurrentView().rotation_deg, 0);
}

TEST_F(ViewerTest, NewPagesKeepThePageShownWhereItStillExists) {
  viewer_.Key(ViewerKey::kLastPage);
  viewer_.SetPages(ReadPages("IN;PD;PA10,10;", ViewOptions{}, nullptr));
  EXPECT_EQ(viewer_.Title(), "plot.plt - page 1 of 1 - 100 %");
  viewer_.SetPages(std::vector<PageDrawing>{});
  EXPECT_EQ(viewer_.Title(), "plot.plt - nothing is drawn");
  EXPECT_TRUE(viewer_.Key(ViewerKey::kNextPage));
}

TEST(ReadPagesTest, KeepsArcsAsArcsAndCutsAtThePaper) {
  const auto pages =
      ReadPages("IN;SP1;PA4000,4000;CI2000,0.5;PU0,0;PD20000,0;", ViewOptions{}, nullptr);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_FALSE(pages[0].arcs.empty());
  ASSERT_EQ(pages[0].strokes.size(), 1u);
  EXPECT_NEAR(pages[0].strokes[0].to.x, 8160, 1e-6);  // the A4 sheet's right edge
}

TEST_F(ViewerTest, DrawsTheSheetWhiteOnGreyAndTheFrameInBlack) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 436, 610);
  cairo_t* cr = cairo_create(surface);
  viewer_.Draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  auto pixel = [&](int x, int y) {
    const unsigned char* row =
        cairo_image_surface_get_data(surface) +
        std::ptrdiff_t{y} * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
  };
  EXPECT_EQ(pixel(2, 2), 0x808080u);    // outside the sheet
  EXPECT_EQ(pixel(12, 12), 0xFFFFFFu);  // the sheet's corner, outside the frame
  // The frame's left edge at x = 0, 240 units in from the sheet's edge: 8 + 240 / 20.
  EXPECT_LT(pixel(20, 300) & 0xFF, 0x80u);
  EXPECT_EQ(pixel(22, 300), 0xFFFFFFu);
  cairo_surface_destroy(surface);
}

}  // namespace
}  // namespace hpglview
