// Command line, file reading and page files of hpglview. The input is read in blocks and
// every page is written out as soon as it ends, so memory holds one page at most.
#include "hpglview/hpglview.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>

#include "hpglview/plotter.h"
#include "hpglview/svg_page.h"

namespace hpglview {
namespace {

constexpr std::string_view kVersion = "hpglview 1.0";
constexpr std::size_t kReadBlockBytes = 1 << 20;

constexpr std::string_view kUsage = "Usage: hpglview PLOTFILE [OUTPUT]\n";
constexpr std::string_view kHelp =
    "Draws an HP-GL plot file as SVG, one file per page, and prints the names written.\n"
    "\n"
    "Pages go to OUTPUT-1.svg, OUTPUT-2.svg, ... (a \".svg\" ending of OUTPUT is dropped; a\n"
    "directory OUTPUT receives NAME-1.svg, ...). Without OUTPUT they go beside the plot file:\n"
    "plot.plt gives plot-1.svg, plot-2.svg, ...\n"
    "A page ends at PG and at every IN that follows a drawing.\n"
    "Each page is shown in plotter orientation (x to the right, y upwards) at true size:\n"
    "1 plotter unit = 0.025 mm, so printing the SVG at 100 % gives the plotted size.\n"
    "Pens: 1 black, 2 red, 3 green, 4 blue, 5 magenta, 6 cyan, 7 amber, 8 grey, 9 black ...\n"
    "Label text is read as code page 437. Instructions that cannot be drawn are skipped\n"
    "with one warning per instruction name.\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 plot file not readable or page not written, 2 wrong usage.\n";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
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

}  // namespace

RenderedPlot RenderPlot(std::string_view plot_bytes) {
  RenderedPlot result;
  SvgPageBuilder builder([&](int, std::string_view svg) { result.pages.emplace_back(svg); },
                         [&](std::string_view message) { result.warnings.emplace_back(message); });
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
  if (EndsWith(output, ".svg")) output.remove_suffix(4);
  return std::string(output);
}

int RunHpglView(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  std::vector<std::string_view> operands;
  bool options_ended = false;
  for (const std::string_view arg : args) {
    if (!options_ended && arg == "--") {
      options_ended = true;
    } else if (!options_ended && (arg == "--help" || arg == "-h")) {
      out << kUsage << kHelp;
      return 0;
    } else if (!options_ended && arg == "--version") {
      out << kVersion << '\n';
      return 0;
    } else if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      err << "hpglview: unknown option '" << arg << "'\n"
          << kUsage << "Try 'hpglview --help' for more information.\n";
      return 2;
    } else {
      operands.push_back(arg);
    }
  }
  if (operands.empty() || operands.size() > 2 || operands[0].empty()) {
    err << kUsage << "Try 'hpglview --help' for more information.\n";
    return 2;
  }

  const std::string plot_path(operands[0]);
  const std::string_view output = operands.size() > 1 ? operands[1] : std::string_view{};
  std::error_code ignored;
  const bool output_is_directory =
      !output.empty() && std::filesystem::is_directory(std::filesystem::path(output), ignored);
  const std::string stem = PageStem(plot_path, output, output_is_directory);

  File input(std::fopen(plot_path.c_str(), "rb"));
  if (!input) {
    err << "hpglview: cannot open '" << plot_path << "': " << std::strerror(errno) << '\n';
    return 1;
  }

  bool write_failed = false;
  SvgPageBuilder builder(
      [&](int page_number, std::string_view svg) {
        if (write_failed) return;
        const std::string name = stem + "-" + std::to_string(page_number) + ".svg";
        std::error_code same_error;
        if (std::filesystem::equivalent(name, plot_path, same_error)) {
          // The plot is still being read; writing over it would destroy it.
          err << "hpglview: page " << page_number << " would overwrite the plot file '" << name
              << "'; choose another OUTPUT\n";
          write_failed = true;
          return;
        }
        if (!WriteFile(name, svg)) {
          err << "hpglview: cannot write '" << name << "': " << std::strerror(errno) << '\n';
          write_failed = true;
          return;
        }
        out << name << '\n' << std::flush;
      },
      [&](std::string_view message) {
        err << "hpglview: " << plot_path << ": warning: " << message << '\n';
      });
  Plotter plotter(builder);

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
  if (builder.PageCount() == 0) {
    err << "hpglview: " << plot_path << ": nothing is drawn; no page written\n";
  }
  return 0;
}

}  // namespace hpglview
