// Command line, file reading and page files of hpglview. The input is read in blocks and
// every page is written out as soon as it ends, so memory holds one page at most.
#include "hpglview/hpglview.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>

#include "hpglview/cairo_page.h"
#include "hpglview/output_file.h"
#include "hpglview/page_drawing.h"
#include "hpglview/plotter.h"
#include "hpglview/svg_page.h"

namespace hpglview {
namespace {

constexpr std::string_view kVersion = "hpglview 1.0";
constexpr std::size_t kReadBlockBytes = 1 << 20;
// The margin around a page drawn to fit its drawing: 1 mm.
constexpr double kFitMarginUnits = kUnitsPerMm;

constexpr std::string_view kUsage =
    "Usage: hpglview [OPTION]... PLOTFILE [OUTPUT]\n"
    "       hpglview --window [OPTION]... PLOTFILE\n";
constexpr std::string_view kHelp =
    "Draws an HP-GL plot file as SVG, PDF or PNG, or shows it in a window. PLOTFILE - reads\n"
    "standard input.\n"
    "\n"
    "The format follows OUTPUT's ending (.svg, .pdf, .png) or --format; SVG without either.\n"
    "  SVG and PNG: one file per page, OUTPUT-1.svg, OUTPUT-2.svg, ... (the ending of OUTPUT\n"
    "  is dropped; a directory OUTPUT receives NAME-1.svg, ...).\n"
    "  PDF: one document holding every page, OUTPUT.pdf.\n"
    "  Without OUTPUT the files go beside the plot file: plot.plt gives plot-1.svg, ...\n"
    "The names written are printed. A page ends at PG and at every IN that follows a drawing.\n"
    "\n"
    "A page is a sheet of paper, upright, with the plotter's origin 6 mm from its left and\n"
    "12.5 mm from its lower edge; what is drawn beyond the sheet is cut off. Pages are at true\n"
    "size (1 plotter unit = 0.025 mm), so printing at 100 % gives the plotted size.\n"
    "Pens: 1 black, 2 red, 3 green, 4 blue, 5 magenta, 6 cyan, 7 amber, 8 grey, 9 black ...\n"
    "Instructions that cannot be drawn are skipped with one warning per instruction name.\n"
    "\n"
    "Options:\n"
    "  --format=svg|pdf|png   the output format\n"
    "  --paper=a4|a3|letter|fit\n"
    "                         the sheet (default a4); fit: the drawing plus 1 mm\n"
    "  --rotate=0|90|180|270  turn every page clockwise (90 shows statplot's strip charts\n"
    "                         with time running from left to right)\n"
    "  --dpi=N                the resolution of PNG pictures (default 150)\n"
    "  --charset=cp437|utf-8|latin1|roman8\n"
    "                         the character set of labels; by default code page 437, and\n"
    "                         UTF-8 for a label that is valid UTF-8 with non-ASCII characters\n"
    "  --window               show the pages in a window instead of writing files\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Window keys: Page Down, Space or Right next page; Page Up or Backspace previous page;\n"
    "Home, End first and last page; + and - or the wheel zoom; arrows or dragging move the\n"
    "page; r turns it a quarter turn; 0 fits it to the window; q or Escape ends. The window\n"
    "shows the plot again when the file changes.\n"
    "\n"
    "Exit status: 0 done, 1 plot file not readable, not HP-GL, or page not written,\n"
    "2 wrong usage.\n";

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != stdin) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

std::string WithoutExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  // A leading dot names a hidden file rather than starting an extension.
  if (dot != std::string_view::npos && dot > name_start) path = path.substr(0, dot);
  return std::string(path);
}

// Writes one page file; false (with errno set) when any part of it did not reach the disk.
bool WriteFile(const std::string& name, std::string_view text) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int write_errno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written) errno = write_errno;
  return written && closed;
}

std::optional<Format> FormatOfName(std::string_view name) {
  if (EndsWith(name, ".svg")) return Format::kSvg;
  if (EndsWith(name, ".pdf")) return Format::kPdf;
  if (EndsWith(name, ".png")) return Format::kPng;
  return std::nullopt;
}

// Reads "--name=value" options into `options`; false with a message for a bad value.
// Returns nullopt when the argument is none of these options.
std::optional<bool> ParseValueOption(std::string_view arg, ViewOptions& options,
                                     std::string& message) {
  const std::size_t equals = arg.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view name = arg.substr(0, equals);
  const std::string_view value = arg.substr(equals + 1);
  auto bad = [&](std::string_view choices) {
    message = "invalid value '" + std::string(value) + "' for " + std::string(name) + "; choose " +
              std::string(choices);
    return false;
  };
  if (name == "--format") {
    const std::optional<Format> format = FormatOfName("." + std::string(value));
    if (!format) return bad("svg, pdf or png");
    options.format = format;
    return true;
  }
  if (name == "--paper") {
    const std::optional<Paper> paper = ParsePaper(value);
    if (!paper) return bad("a4, a3, letter or fit");
    options.paper = *paper;
    return true;
  }
  if (name == "--rotate") {
    long degrees = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), degrees);
    const std::optional<int> rotation = error == std::errc{} && end == value.data() + value.size()
                                            ? NormalRotation(degrees)
                                            : std::nullopt;
    if (!rotation) return bad("0, 90, 180 or 270");
    options.rotation_deg = *rotation;
    return true;
  }
  if (name == "--dpi") {
    int dpi = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
    if (error != std::errc{} || end != value.data() + value.size() || dpi < 1 || dpi > 2400) {
      return bad("a whole number from 1 to 2400");
    }
    options.dpi = dpi;
    return true;
  }
  if (name == "--charset") {
    const std::optional<Charset> charset = ParseCharset(value);
    if (!charset) return bad("cp437, utf-8, latin1 or roman8");
    options.charset = *charset;
    return true;
  }
  return std::nullopt;
}

SvgPageOptions SvgOptions(const ViewOptions& options) {
  return {SheetRect(options.paper), options.rotation_deg, options.charset};
}

// The part of the plotter's drawing a page shows: the sheet, or the drawing to fit.
PageView ViewOfPage(const PageDrawing& page, const ViewOptions& options) {
  const std::optional<Rect> sheet = SheetRect(options.paper);
  return {sheet ? *sheet : DrawingBounds(page, kFitMarginUnits), options.rotation_deg};
}

bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return std::filesystem::equivalent(a, b, ignored);
}

}  // namespace

RenderedPlot RenderPlot(std::string_view plot_bytes, const ViewOptions& options) {
  RenderedPlot result;
  SvgPageBuilder builder([&](int, std::string_view svg) { result.pages.emplace_back(svg); },
                         [&](std::string_view message) { result.warnings.emplace_back(message); },
                         SvgOptions(options));
  Plotter plotter(builder);
  plotter.Feed(plot_bytes);
  plotter.Finish();
  return result;
}

std::string PageStem(std::string_view plot_path, std::string_view output,
                     bool output_is_directory) {
  if (output.empty()) return WithoutExtension(plot_path);
  if (output_is_directory) {
    std::string stem(output);
    if (!EndsWith(stem, "/")) stem += '/';
    const std::size_t slash = plot_path.rfind('/');
    stem +=
        WithoutExtension(slash == std::string_view::npos ? plot_path : plot_path.substr(slash + 1));
    return stem;
  }
  if (FormatOfName(output)) output.remove_suffix(4);
  return std::string(output);
}

int RunHpglView(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                const WindowRunner& window) {
  struct CachesReleased {
    ~CachesReleased() { ReleaseDrawingCaches(); }
  } caches_released;
  std::vector<std::string_view> operands;
  ViewOptions options;
  bool options_ended = false;
  auto usage_error = [&](std::string_view message) {
    err << "hpglview: " << message << '\n'
        << kUsage << "Try 'hpglview --help' for more information.\n";
    return 2;
  };
  for (const std::string_view arg : args) {
    std::string message;
    if (!options_ended && arg == "--") {
      options_ended = true;
    } else if (!options_ended && (arg == "--help" || arg == "-h")) {
      out << kUsage << kHelp;
      return 0;
    } else if (!options_ended && arg == "--version") {
      out << kVersion << '\n';
      return 0;
    } else if (!options_ended && arg == "--window") {
      options.window = true;
    } else if (const std::optional<bool> parsed =
                   options_ended ? std::nullopt : ParseValueOption(arg, options, message)) {
      if (!*parsed) return usage_error(message);
    } else if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option '" + std::string(arg) + "'");
    } else {
      operands.push_back(arg);
    }
  }
  const std::size_t max_operands = options.window ? 1 : 2;
  if (operands.empty() || operands.size() > max_operands || operands[0].empty()) {
    err << kUsage << "Try 'hpglview --help' for more information.\n";
    return 2;
  }

  const std::string plot_path(operands[0]);
  const bool from_stdin = plot_path == "-";
  if (options.window) {
    if (!window) {
      err << "hpglview: this build has no window\n";
      return 1;
    }
    return window(plot_path, options, err);
  }
  const std::string_view output = operands.size() > 1 ? operands[1] : std::string_view{};
  if (from_stdin && output.empty()) {
    return usage_error("name an OUTPUT when the plot comes from standard input");
  }
  std::error_code ignored;
  const bool output_is_directory =
      !output.empty() && std::filesystem::is_directory(std::filesystem::path(output), ignored);
  const Format format = options.format ? *options.format
                                       : (output_is_directory ? std::nullopt : FormatOfName(output))
                                             .value_or(Format::kSvg);
  const std::string stem = PageStem(from_stdin ? "stdin" : plot_path, output, output_is_directory);
  const std::string shown_path = from_stdin ? "(standard input)" : plot_path;

  File input(from_stdin ? stdin : std::fopen(plot_path.c_str(), "rb"));
  if (!input) {
    err << "hpglview: cannot open '" << plot_path << "': " << std::strerror(errno) << '\n';
    return 1;
  }

  bool write_failed = false;
  auto overwrites_plot = [&](const std::string& name, int page_number) {
    if (from_stdin || !IsSameFile(name, plot_path)) return false;
    // The plot is still being read; writing over it would destroy it.
    err << "hpglview: page " << page_number << " would overwrite the plot file '" << name
        << "'; choose another OUTPUT\n";
    write_failed = true;
    return true;
  };
  auto cannot_write = [&](const std::string& name, std::string_view why) {
    err << "hpglview: cannot write '" << name << "': " << why << '\n';
    write_failed = true;
  };
  auto on_warning = [&](std::string_view message) {
    err << "hpglview: " << shown_path << ": warning: " << message << '\n';
  };

  // One sink per format; the PDF document is opened before the first page arrives.
  const std::string pdf_name = stem + ".pdf";
  std::unique_ptr<OutputFile> pdf_file;
  std::unique_ptr<PdfDocument> pdf;
  std::unique_ptr<PlotSink> sink;
  std::function<int()> page_count;
  if (format == Format::kSvg) {
    auto builder = std::make_unique<SvgPageBuilder>(
        [&](int page_number, std::string_view svg) {
          if (write_failed) return;
          const std::string name = stem + "-" + std::to_string(page_number) + ".svg";
          if (overwrites_plot(name, page_number)) return;
          if (!WriteFile(name, svg)) return cannot_write(name, std::strerror(errno));
          out << name << '\n' << std::flush;
        },
        on_warning, SvgOptions(options));
    page_count = [b = builder.get()] { return b->PageCount(); };
    sink = std::move(builder);
  } else {
    if (format == Format::kPdf) {
      if (overwrites_plot(pdf_name, 1)) return 1;
      pdf_file = std::make_unique<OutputFile>(pdf_name);
      if (!pdf_file->Open()) {
        err << "hpglview: cannot write '" << pdf_name << "': " << std::strerror(errno) << '\n';
        return 1;
      }
      pdf = std::make_unique<PdfDocument>(pdf_file->get(), options.charset);
    }
    auto recorder = std::make_unique<PageRecorder>(
        [&, count = 0](PageDrawing& page) mutable {
          ++count;
          if (write_failed) return;
          const PageView view = ViewOfPage(page, options);
          if (pdf) {
            if (!pdf->AddPage(page, view)) cannot_write(pdf_name, pdf->Error());
            return;
          }
          const std::string name = stem + "-" + std::to_string(count) + ".png";
          if (overwrites_plot(name, count)) return;
          OutputFile file(name);
          if (!file.Open()) return cannot_write(name, std::strerror(errno));
          const std::string failure = WritePng(file.get(), page, view, options.dpi, options.charset);
          if (!failure.empty()) return cannot_write(name, failure);
          if (!file.Commit()) return cannot_write(name, std::strerror(errno));
          out << name << '\n' << std::flush;
        },
        on_warning);
    page_count = [r = recorder.get()] { return r->PageCount(); };
    sink = std::move(recorder);
  }
  Plotter plotter(*sink);

  std::vector<char> block(kReadBlockBytes);
  for (;;) {
    const std::size_t n = std::fread(block.data(), 1, block.size(), input.get());
    plotter.Feed(std::string_view(block.data(), n));
    if (write_failed) return 1;
    if (n < block.size()) break;
  }
  if (std::ferror(input.get())) {
    err << "hpglview: cannot read '" << plot_path << "': " << std::strerror(errno) << '\n';
    return 1;
  }
  plotter.Finish();
  if (write_failed) return 1;
  if (page_count() == 0) {
    err << "hpglview: " << shown_path << ": nothing is drawn; no page written\n";
    return 0;
  }
  if (pdf) {
    if (!pdf->Finish()) {
      err << "hpglview: cannot write '" << pdf_name << "': " << pdf->Error() << '\n';
      return 1;
    }
    if (!pdf_file->Commit()) {
      err << "hpglview: cannot write '" << pdf_name << "': " << std::strerror(errno) << '\n';
      return 1;
    }
    out << pdf_name << '\n';
  }
  return 0;
}

}  // namespace hpglview
