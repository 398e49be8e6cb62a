// The built hpglview program on statplot's plot of a 5,600-record log: one PDF of two A4
// pages, a PNG per page, A4 SVG pages turned on request, checked with the PDF tools of
// poppler. Under CI=true a missing tool fails the test; elsewhere the test is skipped.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hpglview/test_support.h"
#include "testing/display.h"
#include "testing/scratch_directory.h"
#include "testing/shell.h"
#include "testing/tools.h"

namespace {

namespace fs = std::filesystem;

using harness::Eventually;
using harness::Quote;
using harness::ReadFile;
using harness::Screenshot;
using harness::Shell;
using Result = harness::ShellResult;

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
    scratch_ = new harness::ScratchDirectory;
    dir_ = &scratch_->path();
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
    delete scratch_;
    scratch_ = nullptr;
    dir_ = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(kTitle.size(), 60u);
    ASSERT_TRUE(fs::exists(plot())) << "statplot wrote no plot (is python3 installed?)";
  }
  static fs::path plot() { return *dir_ / "plot.plt"; }
  static Result View(const std::string& arguments) {
    return Shell("cd " + Quote(dir_->string()) + " && " + HPGLVIEW_BINARY + " " + arguments);
  }

  static inline harness::ScratchDirectory* scratch_ = nullptr;
  static inline const fs::path* dir_ = nullptr;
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

TEST_F(HpglViewProgramTest, APolygonDrawnAgainAndAgainIsWrittenOnceInEachFormatAndLooksTheSame) {
  // 100 rings of 73 points in a polygon, shaded 30 times, then edged 30 times in red: each
  // format refers to the first drawing, and a PDF reader draws what the PNG shows.
  REQUIRE_TOOLS("pdftoppm");
  std::string plot = "IN;SP1;PA4000,5000;PM0;";
  for (int i = 0; i < 100; ++i) plot += "CI" + std::to_string(1000 + 25 * i) + ";";
  plot += "PM2;FT10,50;";
  for (int i = 0; i < 30; ++i) plot += "FP;";
  plot += "SP2;PW.5;";
  for (int i = 0; i < 30; ++i) plot += "EP;";
  std::ofstream(*dir_ / "again.plt", std::ios::binary) << plot;
  for (const char* output : {"again.pdf", "again.png", "again.svg"}) {
    SCOPED_TRACE(output);
    const Result run = View(std::string("--dpi=30 again.plt ") + output);
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }
  for (const char* written : {"again.pdf", "again-1.png", "again-1.svg"}) {
    EXPECT_LE(fs::file_size(*dir_ / written), 30 * plot.size()) << written;
  }
  const Result shown = Shell("pdftoppm -r 30 -png " + Quote((*dir_ / "again.pdf").string()) + " " +
                             Quote((*dir_ / "again-shown").string()));
  ASSERT_EQ(shown.exit_code, 0);
  EXPECT_EQ(shown.output, "") << "the reader found no fault";
  const PixelCensus pdf = TakeCensus(*dir_ / "again-shown-1.png");
  const PixelCensus png = TakeCensus(*dir_ / "again-1.png");
  ASSERT_EQ(pdf.width, png.width);
  const long all = long{png.width} * png.height;
  EXPECT_GT(png.red, all / 100) << "the rings' edges";
  EXPECT_LE(std::labs(pdf.red - png.red), png.red / 10);
  EXPECT_LE(std::labs(pdf.white - png.white), all / 100);
  EXPECT_LT(png.white, all - all / 10) << "the shaded rings";
}

TEST_F(HpglViewProgramTest, PdfLabelsOfMoreCharactersThanOneFontHoldsReadBackAsText) {
  REQUIRE_TOOLS("pdftotext");
  // 305 letters: Latin-1, Latin Extended-A, Greek and Cyrillic, in lines of 61.
  std::string letters;
  auto add = [&](char32_t from, char32_t to) {
    for (char32_t c = from; c <= to; ++c) {
      if (c == 0x3A2) continue;  // no capital final sigma
      letters += static_cast<char>(0xC0 | c >> 6);
      letters += static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  add(0xC0, 0xFF);
  add(0x100, 0x17F);
  add(0x391, 0x3A9);
  add(0x3B1, 0x3C9);
  add(0x410, 0x44F);
  std::string plot = "IN;SP1;SI0.1,0.15;PA300,10000;DT*;LB";
  for (std::size_t at = 0, n = 0; at < letters.size(); at += 2, ++n) {
    if (n > 0 && n % 61 == 0) plot += "\r\n";
    plot += letters.substr(at, 2);
  }
  plot += "*;";
  std::ofstream(*dir_ / "letters.plt", std::ios::binary) << plot;
  const Result run = View("--charset=utf-8 letters.plt letters.pdf");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string text =
      Shell("pdftotext -enc UTF-8 " + Quote((*dir_ / "letters.pdf").string()) + " -").output;
  std::string read_back;
  for (const char c : text) {
    if (c != ' ' && c != '\n' && c != '\f') read_back += c;
  }
  EXPECT_EQ(read_back, letters);
  fs::remove(*dir_ / "letters.plt");
  fs::remove(*dir_ / "letters.pdf");
}

TEST_F(HpglViewProgramTest, FittedPagesFromAPipeMatchThoseFromTheFileAndLeaveNoFileBehind) {
  REQUIRE_TOOLS("pdfinfo");
  const fs::path spool = *dir_ / "spool";
  fs::create_directory(spool);
  ASSERT_EQ(View("--paper=fit plot.plt direct.pdf").exit_code, 0);
  const Result piped = Shell("cd " + Quote(dir_->string()) + " && cat plot.plt | TMPDIR=" +
                             Quote(spool.string()) + " " + HPGLVIEW_BINARY +
                             " --paper=fit - piped.pdf");
  ASSERT_EQ(piped.exit_code, 0) << piped.output;
  auto sizes = [&](const char* name) {
    return Shell("pdfinfo -f 1 -l 2 " + Quote((*dir_ / name).string()) + " | grep size").output;
  };
  EXPECT_NE(sizes("direct.pdf").find("Page    2 size"), std::string::npos) << sizes("direct.pdf");
  EXPECT_EQ(sizes("piped.pdf"), sizes("direct.pdf"));
  EXPECT_TRUE(fs::is_empty(spool));
  fs::remove(spool);
  fs::remove(*dir_ / "direct.pdf");
  fs::remove(*dir_ / "piped.pdf");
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

// The memory limit a user sets with `ulimit -v`. A sanitized build reserves terabytes of
// address space for its shadow memory before main, so no such limit can hold it; there the
// sanitizer's own allocator refuses what the limit would have refused.
std::string UnderMemoryLimit(const std::string& command) {
#if defined(__SANITIZE_ADDRESS__)
  return "ASAN_OPTIONS=\"$ASAN_OPTIONS:allocator_may_return_null=1:max_allocation_size_mb=100\" " +
         command;
#else
  return "ulimit -v 300000 && " + command;
#endif
}

// The output without the sanitizer's note that it refused an allocation.
std::string WithoutSanitizerNotes(const std::string& output) {
  std::istringstream lines(output);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("==", 0) != 0) kept += line + '\n';
  }
  return kept;
}

TEST_F(HpglViewProgramTest, OutOfMemoryIsAMessageAndExit1WithNoFileLeftBehind) {
  // At 1000 dpi an A4 page is 8268 by 11693 pixels, about 390 MB.
  const std::string in_dir = "cd " + Quote(dir_->string()) + " && ";
  const Result huge =
      Shell(in_dir + UnderMemoryLimit(HPGLVIEW_BINARY " --dpi=1000 plot.plt huge.png"));
  EXPECT_EQ(huge.exit_code, 1) << huge.output;
  EXPECT_EQ(WithoutSanitizerNotes(huge.output),
            "hpglview: cannot write 'huge-1.png': out of memory\n");
  for (const auto& entry : fs::directory_iterator(*dir_)) {
    EXPECT_EQ(entry.path().filename().string().rfind("huge", 0), std::string::npos)
        << entry.path();
  }
  // The same limit leaves room for pictures of a common size.
  const Result small =
      Shell(in_dir + UnderMemoryLimit(HPGLVIEW_BINARY " --dpi=30 plot.plt small.png"));
  EXPECT_EQ(small.exit_code, 0) << small.output;
  EXPECT_EQ(small.output, "small-1.png\nsmall-2.png\n");
  fs::remove(*dir_ / "small-1.png");
  fs::remove(*dir_ / "small-2.png");
}

// A display server of the test's own on a free display number, and a window on it.
class HpglViewWindowTest : public HpglViewProgramTest {
 protected:
  void SetUp() override {
    HpglViewProgramTest::SetUp();
    if (HasFatalFailure()) return;
    REQUIRE_TOOLS("Xvfb", "xdotool", "xwd");
    server_ = std::make_unique<harness::VirtualDisplay>(1280, 1024);
    ASSERT_FALSE(server_->name().empty()) << "Xvfb did not start";
    display_ = server_->name();
  }
  void TearDown() override {
    server_.reset();
    fs::remove(*dir_ / "exit_code");
    fs::remove(*dir_ / "window.xwd");
  }

  // Starts the viewer in the background; its exit code goes to a file when it ends. The
  // display libraries that SDL loads keep a few allocations to the end, which a sanitized
  // build is not to count as the program's leaks.
  void StartWindow(const std::string& arguments) {
    Shell("cd " + Quote(dir_->string()) + " && (env DISPLAY=" + display_ +
          " SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0 " + HPGLVIEW_BINARY + " --window " +
          arguments + " >window.log 2>&1; echo $? >exit_code) >/dev/null 2>&1 &");
  }
  std::string X(const std::string& command) const {
    return Shell("DISPLAY=" + display_ + " " + command).output;
  }
  // The id of the window whose title begins with `title`, once there is one.
  std::string WaitForWindow(const std::string& title) const {
    std::string id;
    Eventually([&] {
      id = X("xdotool search --name " + Quote("^" + title));
      return !id.empty() && id.find_first_not_of("0123456789\n") == std::string::npos;
    });
    return id.substr(0, id.find('\n'));
  }
  bool Shot(const std::string& id, Screenshot& shot) const {
    const fs::path file = *dir_ / "window.xwd";
    X("xwd -silent -id " + id + " -out " + Quote(file.string()));
    return harness::ReadXwd(ReadFile(file), shot);
  }
  // The window's picture once two screenshots in a row agree.
  Screenshot SteadyShot(const std::string& id) const {
    Screenshot last, shot;
    Eventually([&] {
      const bool same = Shot(id, shot) && shot == last && !shot.rgb.empty();
      last = shot;
      return same;
    });
    return shot;
  }
  int ExitCode() const {
    int code = -1;
    Eventually([&] {
      std::ifstream in(*dir_ / "exit_code");
      return static_cast<bool>(in >> code);
    });
    return code;
  }

  std::unique_ptr<harness::VirtualDisplay> server_;
  std::string display_;
};

TEST_F(HpglViewWindowTest, ShowsPageOnePageDownShowsPageTwoAndQEnds) {
  fs::copy_file(plot(), *dir_ / "watched.plt", fs::copy_options::overwrite_existing);
  StartWindow("watched.plt");
  const std::string id = WaitForWindow("watched.plt - page 1 of 2 - 100 %");
  ASSERT_FALSE(id.empty()) << ReadFile(*dir_ / "window.log");
  const Screenshot first = SteadyShot(id);
  auto green = [](std::uint32_t rgb) {  // pen 3, column 1's curve, shaded at its edges
    const std::uint32_t r = rgb >> 16, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    return g > r + 0x40 && g > b + 0x40;
  };
  auto red = [](std::uint32_t rgb) { return (rgb >> 16) > 0xC0 && (rgb & 0xFFFF) < 0x6060; };
  auto white = [](std::uint32_t rgb) { return rgb == 0xFFFFFFu; };
  // A full page of curves, the title in red, on a white sheet.
  EXPECT_GT(first.Count(white), first.Count([](std::uint32_t) { return true; }) / 3);
  EXPECT_GT(first.Count(red), 50);
  EXPECT_GT(first.Count(green), 500);

  X("xdotool mousemove --window " + id + " 20 20 key Next");
  ASSERT_FALSE(WaitForWindow("watched.plt - page 2 of 2").empty());
  const Screenshot second = SteadyShot(id);
  EXPECT_NE(second, first);
  // The last page holds the few records after the first page: a short curve.
  EXPECT_LT(second.Count(green) * 4, first.Count(green));
  EXPECT_GT(second.Count(red), 50);  // the footer

  X("xdotool key Prior");
  ASSERT_FALSE(WaitForWindow("watched.plt - page 1 of 2").empty());
  EXPECT_EQ(SteadyShot(id), first);

  // The plot file changes on disk: the window shows the new plot.
  fs::copy_file(HPGLVIEW_TESTDATA "/strip_chart.hpgl", *dir_ / "watched.new");
  fs::rename(*dir_ / "watched.new", *dir_ / "watched.plt");
  EXPECT_FALSE(WaitForWindow("watched.plt - page 1 of 3").empty());

  X("xdotool key q");
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(X("xdotool search --name watched.plt"), "");
}

TEST_F(HpglViewWindowTest, WithoutADisplayItSaysSoAndEndsWithOne) {
  const Result run = Shell("cd " + Quote(dir_->string()) +
                           " && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                           HPGLVIEW_BINARY + " --window plot.plt");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output,
            "hpglview: no display for the window (DISPLAY and WAYLAND_DISPLAY are not set)\n");
}

// SDL2 and the libraries it pulls in are loaded only for the window: pages are written
// without them, which saves their loading time on every run.
TEST_F(HpglViewProgramTest, PagesAreWrittenWithoutLoadingTheWindowsLibrary) {
  // The dynamic loader lists every library it loads on standard error.
  const Result run = Shell("cd " + Quote(dir_->string()) + " && { LD_DEBUG=files " +
                           HPGLVIEW_BINARY + " plot.plt plain.svg 2>loaded.log; }");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string loaded = ReadFile(*dir_ / "loaded.log");
  EXPECT_NE(loaded.find("libcairo"), std::string::npos) << loaded.substr(0, 2000);
  EXPECT_EQ(loaded.find("libSDL2"), std::string::npos);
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

TEST_F(HpglViewProgramTest, AFileSizeLimitEndsWithAMessageAndLeavesNoPageCutShort) {
  // The limit is set in the shell that starts hpglview, as a user would set it.
  const fs::path out = *dir_ / "limited";
  fs::create_directory(out);
  const Result run = Shell("cd " + Quote(dir_->string()) + " && ulimit -f 64 && " +
                           HPGLVIEW_BINARY + " plot.plt limited/page.svg");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("hpglview: cannot write 'limited/page-1.svg': File too large\n"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(fs::is_empty(out)) << "a page or a temporary file was left behind";
  fs::remove_all(out);
}

TEST_F(HpglViewProgramTest, SigtermWhileAPageIsWrittenLeavesThePagesDoneAndNoTemporaryFile) {
  // The plot comes through a pipe that stays open. Its first 100 KB hold page 1 and the
  // start of page 2: hpglview draws its first block of 64 KiB, so page 1 is written and
  // page 2 is being written while it waits for the rest of its second block.
  const fs::path out = *dir_ / "ended";
  fs::create_directory(out);
  std::string plot = "PA0,0;PD;PA100,100;PG;PA0,0;PD;";
  while (plot.size() < 100'000) plot += "PA" + std::to_string(1000 + plot.size() % 5000) + ",100;";
  std::ofstream(*dir_ / "start.plt", std::ios::binary) << plot;
  const Result run = Shell(
      "cd " + Quote(dir_->string()) + " && mkfifo plot.fifo && { " HPGLVIEW_BINARY
      " - ended/page.svg <plot.fifo & pid=$!; exec 3>plot.fifo; cat start.plt >&3; "
      "for i in $(seq 6000); do [ -e ended/page-1.svg ] && ls ended | grep -q page-2.svg.tmp && "
      "break; sleep 0.01; done; kill -TERM $pid; wait $pid; echo \"status $?\"; exec 3>&-; "
      "rm plot.fifo start.plt; }");
  EXPECT_NE(run.output.find("status 143"), std::string::npos) << "ended by the signal: " << run.output;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"page-1.svg"});
  fs::remove_all(out);
}

}  // namespace
