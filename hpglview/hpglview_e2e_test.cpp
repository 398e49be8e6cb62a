// The built hpglview program on statplot's plot of a 5,600-record log: one PDF of two A4
// pages, a PNG per page, A4 SVG pages turned on request, checked with the PDF tools of
// poppler. Under CI=true a missing tool fails the test; elsewhere the test is skipped.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hpglview/test_support.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int exit_code = -1;
  std::string output;  // standard output and standard error
};

Result Shell(const std::string& command) {
  Result result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool HaveTool(const std::string& name) {
  return Shell("command -v " + Quote(name)).exit_code == 0;
}

// Empty when every tool is there; else the message to fail or skip with.
std::string MissingTool(std::initializer_list<const char*> tools) {
  for (const char* tool : tools) {
    if (!HaveTool(tool)) return std::string(tool) + " is not installed (tools/deps.sh test)";
  }
  return {};
}

bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

#define REQUIRE_TOOLS(...)                                     \
  do {                                                         \
    const std::string missing = MissingTool({__VA_ARGS__});    \
    if (!missing.empty()) {                                    \
      if (UnderCi()) FAIL() << missing;                        \
      GTEST_SKIP() << missing;                                 \
    }                                                          \
  } while (false)

// pdftotext breaks a label set at the plotter's wide pitch into words, with the words of
// other labels between them: true when the words of `label` come in order in `text`.
bool HasWordsInOrder(const std::string& text, std::string_view label) {
  std::istringstream words{std::string(label)};
  std::size_t at = 0;
  for (std::string word; words >> word;) {
    at = text.find(word, at);
    if (at == std::string::npos) return false;
    at += word.size();
  }
  return true;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts of a picture's pixels: all, white, red (the title's pen 2) and red in the top rows.
struct PixelCensus {
  int width = 0, height = 0;
  long white = 0, red = 0, red_in_top_rows = 0;
};

PixelCensus TakeCensus(const fs::path& png) {
  PixelCensus census;
  const auto size = hpglview::testing::ForEachPixel(png, [&](int, int y, std::uint32_t rgb) {
    const std::uint32_t r = rgb >> 16, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    census.white += rgb == 0xFFFFFF;
    const bool red = r > 200 && g < 120 && b < 120;
    census.red += red;
    census.red_in_top_rows += red && y < 3;
  });
  census.width = size.width;
  census.height = size.height;
  return census;
}

// statplot's plot of a 5,600-record log whose title is 60 characters long, made once in a
// scratch directory that is removed at the end.
class HpglViewProgramTest : public testing::Test {
 protected:
  static constexpr std::string_view kTitle =
      "K\x81hlhaus Nord, Kan\x84le 1-4: Vorlauf, R\x81" "cklauf, Au\xe1" "en, Ofen 96";
  static constexpr std::string_view kTitleUtf8 =
      "Kühlhaus Nord, Kanäle 1-4: Vorlauf, Rücklauf, Außen, Ofen 96";

  static void SetUpTestSuite() {
    char pattern[] = "/tmp/hpglview_e2e_XXXXXX";
    dir_ = new fs::path(mkdtemp(pattern));
    const fs::path log = *dir_ / "statistk.vdo";
    Shell("python3 " + Quote(SOURCE_DIR "/tools/make_sample_log.py") + " --records 5600 --output " +
          Quote(log.string()));
    std::string text = ReadFile(log);
    const std::size_t line_end = text.find("\r\n");
    if (line_end == std::string::npos) return;
    text.replace(0, line_end, kTitle);
    std::ofstream(log, std::ios::binary | std::ios::trunc) << text;
    Shell("cd " + Quote(dir_->string()) + " && " + STATPLOT_BINARY + " plot.plt </dev/null");
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }

  void SetUp() override {
    ASSERT_EQ(kTitle.size(), 60u);
    ASSERT_TRUE(fs::exists(plot())) << "statplot wrote no plot (is python3 installed?)";
  }
  static fs::path plot() { return *dir_ / "plot.plt"; }
  static Result View(const std::string& arguments) {
    return Shell("cd " + Quote(dir_->string()) + " && " + HPGLVIEW_BINARY + " " + arguments);
  }

  static inline fs::path* dir_ = nullptr;
};

TEST_F(HpglViewProgramTest, OnePdfHoldsBothA4PagesWithTheirStrokesAndLabels) {
  REQUIRE_TOOLS("pdfinfo", "pdftotext", "pdftoppm");
  const Result run = View("plot.plt all.pdf");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "all.pdf\n");
  const Result info = Shell("pdfinfo " + Quote((*dir_ / "all.pdf").string()));
  EXPECT_NE(info.output.find("Pages:           2\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos)
      << info.output;
  for (const int page : {1, 2}) {
    SCOPED_TRACE(page);
    const Result text = Shell("pdftotext -f " + std::to_string(page) + " -l " +
                              std::to_string(page) + " " + Quote((*dir_ / "all.pdf").string()) + " -");
    // Page 1 carries the title, page 2 the footer that begins with it; labels of the scales.
    const std::string title = std::string(kTitleUtf8) + (page == 2 ? " bis" : "");
    EXPECT_TRUE(HasWordsInOrder(text.output, title)) << text.output;
    EXPECT_NE(text.output.find("40"), std::string::npos) << text.output;
  }
  ASSERT_EQ(Shell("pdftoppm -r 30 -png " + Quote((*dir_ / "all.pdf").string()) + " " +
                  Quote((*dir_ / "shown").string()))
                .exit_code,
            0);
  for (const char* name : {"shown-1.png", "shown-2.png"}) {
    SCOPED_TRACE(name);
    const PixelCensus census = TakeCensus(*dir_ / name);
    ASSERT_EQ(census.width, 249);  // 210 mm at 30 dpi, rounded up
    const long all = long{census.width} * census.height;
    EXPECT_GT(all - census.white, all / 50) << "strokes";
    EXPECT_GT(census.red, 30) << "the title in red";
  }
}

TEST_F(HpglViewProgramTest, PngPicturesOnePerPageWithTheFooterCutAtTheSheetsEdge) {
  const Result run = View("--dpi=60 plot.plt plot.png");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "plot-1.png\nplot-2.png\n");
  const PixelCensus first = TakeCensus(*dir_ / "plot-1.png");
  const PixelCensus last = TakeCensus(*dir_ / "plot-2.png");
  EXPECT_EQ(first.width, 497);  // 210 mm by 297 mm at 60 dpi
  EXPECT_EQ(first.height, 702);
  // The title of page 1 ends on the sheet; the footer of page 2 runs off its upper edge.
  EXPECT_EQ(first.red_in_top_rows, 0);
  EXPECT_GT(last.red_in_top_rows, 0);
}

TEST_F(HpglViewProgramTest, SvgPagesAreA4AndLandscapeWhenTurned) {
  Result run = View("plot.plt page.svg");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "page-1.svg\npage-2.svg\n");
  for (const char* name : {"page-1.svg", "page-2.svg"}) {
    EXPECT_NE(ReadFile(*dir_ / name).find("width=\"210mm\" height=\"297mm\" viewBox=\"-240 -11380 8400 11880\""),
              std::string::npos)
        << name;
  }
  run = View("--rotate=90 plot.plt turned.svg");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(ReadFile(*dir_ / "turned-1.svg").find("width=\"297mm\" height=\"210mm\""),
            std::string::npos);
  // The same pages from standard input.
  run = View("- piped.svg < plot.plt");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ReadFile(*dir_ / "piped-1.svg"), ReadFile(*dir_ / "page-1.svg"));
}

}  // namespace
