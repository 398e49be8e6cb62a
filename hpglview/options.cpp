// Options by getopt_long, so they read as in any other command line tool: "--paper a3" and
// "--paper=a3" alike, unambiguous abbreviations, options before and after the file names.
#include "hpglview/options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <ostream>
#include <string>
#include <vector>

namespace hpglview {
namespace {

constexpr std::string_view kVersion = "hpglview 1.0";

// Kept apart from the help text because UsageError prints it alone, while --help prints it
// followed by kHelp.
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

// getopt_long returns these ids. Those from 256 up lie beyond any character, so they cannot
// collide with 'h', ':' or '?', which it returns as well. Help has the value 'h' so that -h and
// --help reach the same case.
enum OptionId : int {
  kHelpOption = 'h',
  kFormatOption = 256,
  kPaperOption,
  kRotateOption,
  kDpiOption,
  kCharsetOption,
  kWindowOption,
  kVersionOption,
};

// A null flag pointer makes getopt_long return the id in the last column, and the entry of zeros
// ends the table. An option that takes a value also needs a case in TakeValue, or every value
// given to it is refused.
constexpr option kLongOptions[] = {
    {"format", required_argument, nullptr, kFormatOption},
    {"paper", required_argument, nullptr, kPaperOption},
    {"rotate", required_argument, nullptr, kRotateOption},
    {"dpi", required_argument, nullptr, kDpiOption},
    {"charset", required_argument, nullptr, kCharsetOption},
    {"window", no_argument, nullptr, kWindowOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

// True when the whole text is one number that fits `Number`. from_chars skips no leading blanks
// and takes no "+", so "", " 90", "+90" and "90x" all fail, as does a number out of range.
template <typename Number>
bool ParseWhole(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

// Takes the value of an option into `options`; false for a value the option does not take,
// with `choices` set to what it does take.
bool TakeValue(int id, std::string_view value, ViewOptions& options, std::string_view& choices) {
  // Each case sets `choices` before it looks at the value, so the error message has it on failure.
  // The texts are literals and outlive the call. A refused value leaves `options` as it was.
  switch (id) {
    case kFormatOption: {
      choices = "svg, pdf or png";
      // The name alone: "x.svg" is no format.
      const std::optional<Format> format =
          value.find('.') == std::string_view::npos ? FormatOfName(std::string(".") += value)
                                                     : std::nullopt;
      // "pdf" was looked up as ".pdf", so the option and the ending of a file name share one list
      // of formats.
      if (format) options.format = format;
      return format.has_value();
    }
    case kPaperOption: {
      choices = "a4, a3, letter or fit";
      const std::optional<Paper> paper = ParsePaper(value);
      if (paper) options.paper = *paper;
      return paper.has_value();
    }
    case kRotateOption: {
      choices = "0, 90, 180 or 270";
      long degrees = 0;
      const std::optional<int> rotation =
          ParseWhole(value, degrees) ? NormalRotation(degrees) : std::nullopt;
      // Text that is not a whole number never gets to NormalRotation, which decides about the
      // angles themselves.
      if (rotation) options.rotation_deg = *rotation;
      return rotation.has_value();
    }
    case kDpiOption: {
      choices = "a whole number from 1 to 2400";
      int dpi = 0;
      // The range is tested once the text has parsed, so "2400" is taken while "2401", "0" and
      // "150.5" are refused.
      if (!ParseWhole(value, dpi) || dpi < 1 || dpi > 2400) return false;
      options.dpi = dpi;
      return true;
    }
    case kCharsetOption: {
      choices = "cp437, utf-8, latin1 or roman8";
      const std::optional<Charset> charset = ParseCharset(value);
      if (charset) options.charset = *charset;
      return charset.has_value();
    }
    default:
      return false;
  }
}

}  // namespace

// Looks at the ending alone and minds its case: "plot.SVG" gives nullopt. A bare ".svg" counts
// too, which the --format option relies on.
std::optional<Format> FormatOfName(std::string_view name) {
  const auto ends_with = [&](std::string_view end) { return name.ends_with(end); };
  if (ends_with(".svg")) return Format::kSvg;
  if (ends_with(".pdf")) return Format::kPdf;
  if (ends_with(".png")) return Format::kPng;
  return std::nullopt;
}

// An empty message prints the usage lines without a reason. The result is the exit status for
// wrong usage, so callers can return it directly.
int UsageError(std::ostream& err, std::string_view message) {
  if (!message.empty()) err << "hpglview: " << message << '\n';
  err << kUsage << "Try 'hpglview --help' for more information.\n";
  return 2;
}

// Gives either the filled command line or the status to exit with: 0 after help or version, 2
// after a usage error. Arguments are taken in order and the first that ends the parse wins, so
// "--dpi=0 --help" reports the bad value and "--help --dpi=0" prints the help.
std::variant<CommandLine, int> ParseCommandLine(std::span<const std::string_view> args,
                                                std::ostream& out, std::ostream& err) {
  // getopt_long wants a C argument vector it may reorder; it gets copies.
  std::vector<std::string> copies;
  copies.reserve(args.size() + 1);
  // getopt_long takes the first entry for the program's name and starts reading after it.
  copies.emplace_back("hpglview");
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(copies.size() + 1);
  // The pointers lead into the strings of `copies`, so that vector must not grow or change from
  // here on; moving a short string would move its characters too.
  for (std::string& copy : copies) argv.push_back(copy.data());
  // A C argument vector ends with a null pointer, which argc does not count.
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());

  CommandLine line;
  opterr = 0;  // the messages are ours
  optind = 0;  // start afresh, whatever an earlier call left
  for (;;) {
    // The leading ':' has a missing value reported as ':' rather than '?', so the two errors get
    // their own messages. "h" is the one short option.
    const int id = getopt_long(argc, argv.data(), ":h", kLongOptions, nullptr);
    if (id == -1) break;
    switch (id) {
      case kHelpOption:
        out << kUsage << kHelp;
        return 0;
      case kVersionOption:
        out << kVersion << '\n';
        return 0;
      case kWindowOption:
        line.options.window = true;
        break;
      case ':':
        // optind has already moved past the option, so the entry before it is the one to name.
        return UsageError(err, "option '" + std::string(argv[static_cast<std::size_t>(optind - 1)]) +
                                   "' needs a value");
      case '?': {
        // optopt holds the letter of an unknown short option, so "-xy" is reported as "-x". For an
        // unknown long option it is 0, and the argument is quoted as it was typed.
        const std::string option = optopt != 0 ? std::string{'-', static_cast<char>(optopt)}
                                               : argv[static_cast<std::size_t>(optind - 1)];
        return UsageError(err, "unknown option '" + option + "'");
      }
      default: {
        const std::string_view value = optarg != nullptr ? optarg : "";
        std::string_view choices;
        // An option given twice is stored twice, so the later value wins: "--dpi=100 --dpi=300"
        // leaves 300.
        if (!TakeValue(id, value, line.options, choices)) {
          // The search needs no check for the end, since an id that gets here came from this
          // table. It yields the full name even when an abbreviation was typed: "--pap=x" is
          // reported as --paper.
          const option& named = *std::find_if(std::begin(kLongOptions), std::end(kLongOptions),
                                              [&](const option& o) { return o.val == id; });
          return UsageError(err, "invalid value '" + std::string(value) + "' for --" +
                                     named.name + "; choose " + std::string(choices));
        }
        break;
      }
    }
  }

  // By now getopt_long has moved the operands behind the options, so they run from optind to argc
  // wherever they were typed. A lone "-" counts as an operand, which lets standard input be named.
  const std::span<char* const> operands(argv.data() + optind,
                                        static_cast<std::size_t>(argc - optind));
  // With --window no files are written, so an OUTPUT is refused as one operand too many.
  const std::size_t max_operands = line.options.window ? 1 : 2;
  // The test for no operands has to come first, because the last one reads operands[0].
  if (operands.empty() || operands.size() > max_operands || *operands[0] == '\0') {
    return UsageError(err);
  }
  line.plot_path = operands[0];
  if (operands.size() > 1) line.output = operands[1];
  return line;
}

}  // namespace hpglview
