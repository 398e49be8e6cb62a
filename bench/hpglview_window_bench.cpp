// The window's cost of showing one page: a strip-chart page of 10,465 strokes (44 for the
// frame and grid, a marker line, four per record for 2,605 records) painted at fit into a 1000 x 700
// window picture, against the floor of painting the same window with an empty sheet.
//   build/release/bench/hpglview_window_bench
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <string>

#include "hpglview/viewer.h"

namespace {

constexpr int kRecords = 2605;

std::string StripChartPage() {
  std::string plot = "IN;SP1;DT$;PW.3;PU;PA0,0;EA7923,10866;PW.1;";
  for (int column = 0; column < 4; ++column) {
    const int a = 1980 * column;
    for (int i = 0; i < 10; ++i) {
      const int x = a + 150 + 400 * (i % 5);
      plot += "PU;PA" + std::to_string(x) + ",400;PD;PA" + std::to_string(x) + ",10866;";
    }
  }
  for (int r = 0; r < kRecords; ++r) {
    const int y = 401 + r * 4;
    for (int column = 0; column < 4; ++column) {
      const int x = 1980 * column + 950 + static_cast<int>(300 * std::sin(r * 0.05 + column));
      plot += "SP" + std::to_string(3 + column) + ";PU;PA" + std::to_string(x) + "," +
              std::to_string(y) + ";PD;PA" + std::to_string(x + 7) + "," + std::to_string(y + 4) +
              ";";
    }
  }
  return plot + "SP1;PU;PA0,5000;PD;PA7690,5000;PU;SP2;PA7900,400;DI0,1;SI.5,.5;LBK\x81hlhaus Nord$;";
}

void Paint(benchmark::State& state, const std::string& plot) {
  hpglview::Viewer viewer("bench.plt", hpglview::ViewOptions{});
  auto pages = hpglview::ReadPages(plot, hpglview::ViewOptions{}, nullptr);
  const std::size_t strokes = pages.empty() ? 0 : pages[0].strokes.size();
  viewer.SetPages(std::move(pages));
  viewer.Resize(1000, 700);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1000, 700);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    viewer.Draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_surface_destroy(surface);
  state.counters["strokes"] = static_cast<double>(strokes);
}

void BM_PaintStripChartPage(benchmark::State& state) { Paint(state, StripChartPage()); }
void BM_PaintEmptySheetFloor(benchmark::State& state) { Paint(state, "IN;PD;PA0,0;"); }

BENCHMARK(BM_PaintStripChartPage)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_PaintEmptySheetFloor)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
