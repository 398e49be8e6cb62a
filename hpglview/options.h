// hpglview's command line: the options, the file names, the help and version texts.
#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "hpglview/label_text.h"
#include "hpglview/page_layout.h"

namespace hpglview {

enum class Format { kSvg, kPdf, kPng };

/// What the command line chose, beyond the file names.
struct ViewOptions {
  std::optional<Format> format;  // else from OUTPUT's extension, else SVG
  Paper paper = Paper::kA4;
  int rotation_deg = 0;
  double dpi = 150;
  Charset charset = Charset::kAuto;
  bool window = false;
};

/// A command line that asks for work.
struct CommandLine {
  ViewOptions options;
  std::string plot_path;  // "-" for standard input
  std::string output;     // empty when not given
};

/// The format a file name's ending (".svg", ".pdf", ".png") names.
std::optional<Format> FormatOfName(std::string_view name);

/// Reads the arguments (without the program name), options anywhere before "--". Returns the
/// command line, or the exit code when the program ends here: 0 after the help or the version
/// was printed to `out`, 2 after a usage message on `err`.
std::variant<CommandLine, int> ParseCommandLine(std::span<const std::string_view> args,
                                                std::ostream& out, std::ostream& err);

/// Prints the usage lines and the pointer to --help, as for wrong usage; returns 2.
int UsageError(std::ostream& err, std::string_view message = {});

}  // namespace hpglview
