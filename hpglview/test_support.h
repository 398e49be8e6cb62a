// Test helpers: a plot sink that keeps everything the plotter reports, page by page,
// and reading whole files.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "hpglview/plotter.h"
#include "testing/scratch_directory.h"

namespace hpglview::testing {

struct RecordedLabel {
  LabelRun run;
  std::string text;
};

struct RecordedPage {
  std::vector<Stroke> strokes;
  std::vector<RecordedLabel> labels;
};

class RecordingSink : public PlotSink {
 public:
  void OnStroke(const Stroke& stroke) override { current.strokes.push_back(stroke); }
  void OnLabelRun(const LabelRun& run) override {
    current.labels.push_back({run, std::string(run.text)});
    current.labels.back().run.text = {};
  }
  void OnPageEnd() override {
    pages.push_back(std::move(current));
    current = {};
  }
  void OnWarning(std::string_view message) override { warnings.emplace_back(message); }

  /// All strokes of all ended pages, in drawing order.
  std::vector<Stroke> AllStrokes() const {
    std::vector<Stroke> all;
    for (const auto& page : pages) all.insert(all.end(), page.strokes.begin(), page.strokes.end());
    return all;
  }

  std::vector<RecordedPage> pages;
  RecordedPage current;
  std::vector<std::string> warnings;
};

/// The whole content of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// A fresh directory for the running test, removed again when it ends.
using ScratchDir = ::harness::ScratchDirectory;

/// Strokes per pen of one page, and the bounding box of pen 1's strokes (the frame).
struct PageCensus {
  std::map<int, int> strokes_per_pen;
  Point frame_min{1e18, 1e18};
  Point frame_max{-1e18, -1e18};
};

inline PageCensus TakeCensus(const RecordedPage& page) {
  PageCensus census;
  for (const Stroke& s : page.strokes) {
    ++census.strokes_per_pen[s.pen];
    if (s.pen != 1) continue;
    for (const Point& p : {s.from, s.to}) {
      census.frame_min = {std::min(census.frame_min.x, p.x), std::min(census.frame_min.y, p.y)};
      census.frame_max = {std::max(census.frame_max.x, p.x), std::max(census.frame_max.y, p.y)};
    }
  }
  return census;
}

/// A PNG picture's size, and fn(x, y, 0xRRGGBB) called for every pixel; 0 by 0 when the
/// file cannot be read.
struct PictureSize {
  int width = 0, height = 0;
};
template <typename Fn>
PictureSize ForEachPixel(const std::string& png, Fn fn) {
  PictureSize size;
  cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    size = {cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, data + std::ptrdiff_t{y} * stride + std::ptrdiff_t{x} * 4, 4);
        fn(x, y, pixel & 0xFFFFFF);
      }
    }
  }
  cairo_surface_destroy(surface);
  return size;
}

/// Interprets the bytes in one piece, on paper without edges unless a sheet is given.
inline RecordingSink Interpret(std::string_view bytes, std::optional<Rect> sheet = std::nullopt) {
  RecordingSink sink;
  Plotter plotter(sink);
  plotter.SetHardClip(sheet);
  plotter.Feed(bytes);
  plotter.Finish();
  return sink;
}

}  // namespace hpglview::testing
