// Command line, file reading and page files of hpglview. The input is read in blocks and
// every page is drawn into its file as it is read, so memory does not grow with the plot.
#include "hpglview/hpglview.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <ostream>
#include <variant>

#include "hpglview/cairo_page.h"
#include "hpglview/output_file.h"
#include "hpglview/pdf_document.h"
#include "hpglview/page_drawing.h"
#include "hpglview/picture_sink.h"
#include "hpglview/plot_check.h"
#include "hpglview/plot_input.h"
#include "hpglview/plotter.h"
#include "hpglview/stroke_pipe.h"
#include "hpglview/svg_page.h"

namespace hpglview {
namespace {

// A block of this size stays in the processor's cache while the plotter reads it; a block of
// a megabyte is pushed out by the pages written meanwhile, and reading into it again costs
// twice the time the system takes to read.
constexpr std::size_t kReadBlockBytes = std::size_t{64} << 10;
// The margin around a page drawn to fit its drawing: 1 mm.
constexpr double kFitMarginUnits = kUnitsPerMm;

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

SvgPageOptions SvgOptions(const ViewOptions& options) {
  return {SheetRect(options.paper), options.rotation_deg, options.charset};
}

bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return std::filesystem::equivalent(a, b, ignored);
}

}  // namespace

RenderedPlot RenderPlot(std::string_view plot_bytes, const ViewOptions& options,
                        std::size_t piece_bytes, bool direct_reading, bool drawing_thread) {
  RenderedPlot result;
  std::unique_ptr<PlotSink> sink = std::make_unique<SvgPageBuilder>(
      [&](int, std::string_view svg) { result.pages.emplace_back(svg); },
      [&](std::string_view message) { result.warnings.emplace_back(message); },
      SvgOptions(options));
  StrokePipe* pipe = nullptr;
  if (drawing_thread) {
    auto piped = std::make_unique<StrokePipe>(std::move(sink));
    pipe = piped.get();
    sink = std::move(piped);
  }
  Plotter plotter(*sink);
  plotter.SetHardClip(SheetRect(options.paper).value_or(kPlotterReach));
  plotter.SetDirectReading(direct_reading);
  if (piece_bytes == 0) piece_bytes = plot_bytes.size();
  for (std::size_t at = 0; at < plot_bytes.size(); at += piece_bytes) {
    plotter.Feed(plot_bytes.substr(at, piece_bytes));
  }
  plotter.Finish();
  if (pipe != nullptr) pipe->Drain();
  result.over_limit = plotter.OutputOverLimit();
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

namespace {

// One run of the program on a plot file: the page files it writes and what it reports.
class Conversion : private SvgPageOutput, private PictureTarget {
 public:
  Conversion(const CommandLine& line, std::ostream& out, std::ostream& err,
             std::uint64_t output_allowance, DrawingThread drawing_thread);
  int Run();

 private:
  // SVG pages, each streamed to a temporary file that is renamed into place once complete.
  void BeginPage(int page_number) override;
  void Write(OutputBlock& block) override;
  void EndPage(std::string_view header) override;

  // PDF and PNG pages, drawn as they are read.
  PagePainter* BeginPage(int number, const PageView& view) override;
  void EndPage(int number) override;
  std::optional<std::uint64_t> BytesOut() const override;

  std::unique_ptr<PlotSink> SvgSink();
  void Drain();
  std::unique_ptr<PlotSink> CairoSink();
  PageView ViewOfPage(int index, bool landscape);
  bool ReadFailed();
  bool StartPdf();
  bool FinishPdf();
  int OverLimit();
  bool OverwritesPlot(const std::string& name, int page_number);
  void CannotWrite(const std::string& name, std::string_view why);
  void Warn(std::string_view message);

  const ViewOptions& options_;
  const std::string& plot_path_;
  std::ostream& out_;
  std::ostream& err_;
  bool from_stdin_;
  std::uint64_t output_allowance_;
  DrawingThread drawing_thread_;
  Format format_ = Format::kSvg;
  std::string stem_;
  std::string shown_path_;
  // Set on the drawing thread too, which opens and writes SVG pages (StrokePipe).
  std::atomic<bool> write_failed_{false};
  std::string pdf_name_;
  std::unique_ptr<OutputFile> pdf_file_;
  std::unique_ptr<PdfDocument> pdf_;
  std::function<int()> page_count_;
  // The SVG pages' drawing thread, if it pays: the pages, and this object's state but
  // write_failed_, may be looked at only after it drains.
  StrokePipe* pipe_ = nullptr;
  std::string page_name_;
  std::unique_ptr<OutputFile> page_file_;  // null while no page is being written
  // Writes the SVG page's blocks while the next is drawn. Declared after page_file_, so that
  // it is done with the file before the file is closed.
  BackgroundWriter writer_;
  std::unique_ptr<PlotInput> input_;
  std::unique_ptr<PageBoxes> boxes_;  // when pages fit their drawing
  PngPicture picture_;
  std::optional<PageDrawer> picture_drawer_;
};

Conversion::Conversion(const CommandLine& line, std::ostream& out, std::ostream& err,
                       std::uint64_t output_allowance, DrawingThread drawing_thread)
    : options_(line.options),
      plot_path_(line.plot_path),
      out_(out),
      err_(err),
      from_stdin_(line.plot_path == "-"),
      output_allowance_(output_allowance),
      drawing_thread_(drawing_thread) {
  std::error_code ignored;
  const std::string_view output = line.output;
  const bool output_is_directory =
      !output.empty() && std::filesystem::is_directory(std::filesystem::path(output), ignored);
  format_ = options_.format ? *options_.format
                            : (output_is_directory ? std::nullopt : FormatOfName(output))
                                  .value_or(Format::kSvg);
  stem_ = PageStem(from_stdin_ ? "stdin" : plot_path_, output, output_is_directory);
  shown_path_ = from_stdin_ ? "(standard input)" : plot_path_;
  pdf_name_ = stem_ + ".pdf";
}

bool Conversion::OverwritesPlot(const std::string& name, int page_number) {
  if (from_stdin_ || !IsSameFile(name, plot_path_)) return false;
  // The plot is still being read; writing over it would destroy it.
  err_ << "hpglview: page " << page_number << " would overwrite the plot file '" << name
       << "'; choose another OUTPUT\n";
  write_failed_ = true;
  return true;
}

void Conversion::CannotWrite(const std::string& name, std::string_view why) {
  err_ << "hpglview: cannot write '" << name << "': " << why << '\n';
  write_failed_ = true;
}

void Conversion::Warn(std::string_view message) {
  err_ << "hpglview: " << shown_path_ << ": warning: " << message << '\n';
}

void Conversion::BeginPage(int page_number) {
  if (write_failed_) return;
  page_name_ = stem_ + "-" + std::to_string(page_number) + ".svg";
  if (OverwritesPlot(page_name_, page_number)) return;
  page_file_ = std::make_unique<OutputFile>(page_name_);
  if (!page_file_->Open()) {
    page_file_.reset();
    return CannotWrite(page_name_, std::strerror(errno));
  }
  // The page comes in blocks of its own; the file need not copy them into another buffer.
  std::setvbuf(page_file_->get(), nullptr, _IONBF, 0);
}

void Conversion::Write(OutputBlock& block) {
  if (!page_file_) return;
  if (!writer_.Write(page_file_->get(), block)) {
    CannotWrite(page_name_, std::strerror(errno));
    page_file_.reset();  // removes the temporary file
  }
}

void Conversion::EndPage(std::string_view header) {
  if (!page_file_) return;
  if (!writer_.Drain()) {
    CannotWrite(page_name_, std::strerror(errno));
    page_file_.reset();
    return;
  }
  std::FILE* f = page_file_->get();
  if (!header.empty() && (std::fseek(f, 0, SEEK_SET) != 0 ||
                          std::fwrite(header.data(), 1, header.size(), f) != header.size())) {
    CannotWrite(page_name_, std::strerror(errno));
    page_file_.reset();
    return;
  }
  const bool committed = page_file_->Commit();
  page_file_.reset();
  if (!committed) return CannotWrite(page_name_, std::strerror(errno));
  out_ << page_name_ << '\n' << std::flush;
}

std::unique_ptr<PlotSink> Conversion::SvgSink() {
  auto builder = std::make_unique<SvgPageBuilder>(
      static_cast<SvgPageOutput&>(*this), [this](std::string_view message) { Warn(message); },
      SvgOptions(options_));
  page_count_ = [b = builder.get()] { return b->PageCount(); };
  if (drawing_thread_ == DrawingThread::kWherePays && !StrokePipe::Pays()) return builder;
  // Strokes are drawn on a thread of their own while the plot is read.
  auto pipe = std::make_unique<StrokePipe>(std::move(builder));
  pipe_ = pipe.get();
  return pipe;
}

void Conversion::Drain() {
  if (pipe_ != nullptr) pipe_->Drain();
}

// The part of the plotter's drawing a page shows: the sheet, or the drawing to fit.
PageView Conversion::ViewOfPage(int index, bool landscape) {
  const std::optional<Rect> sheet = SheetRect(options_.paper);
  if (sheet) return {Oriented(*sheet, landscape), options_.rotation_deg};
  const std::optional<DrawingBox> box = boxes_->Box(index);
  // A page the first pass did not see: the plot grew between the two passes.
  return {box ? box->WithMargin(kFitMarginUnits) : kA4Sheet, options_.rotation_deg};
}

PagePainter* Conversion::BeginPage(int number, const PageView& view) {
  if (write_failed_) return nullptr;
  if (pdf_) {
    PagePainter* painter = pdf_->BeginPage(view);
    if (painter == nullptr) CannotWrite(pdf_name_, pdf_->Error());
    return painter;
  }
  page_name_ = stem_ + "-" + std::to_string(number) + ".png";
  if (OverwritesPlot(page_name_, number)) return nullptr;
  const std::string failure = picture_.Begin(view, options_.dpi);
  if (!failure.empty()) {
    CannotWrite(page_name_, failure);
    return nullptr;
  }
  picture_drawer_.emplace(picture_.context(), view, picture_.Style(options_.charset));
  return &*picture_drawer_;
}

void Conversion::EndPage(int) {
  if (write_failed_) return;
  if (pdf_) {
    if (!pdf_->EndPage()) CannotWrite(pdf_name_, pdf_->Error());
    return;
  }
  picture_drawer_.reset();
  OutputFile file(page_name_);
  if (!file.Open()) return CannotWrite(page_name_, std::strerror(errno));
  const std::string failure = picture_.Write(file.get());
  if (!failure.empty()) return CannotWrite(page_name_, failure);
  if (!file.Commit()) return CannotWrite(page_name_, std::strerror(errno));
  out_ << page_name_ << '\n' << std::flush;
}

// A PDF is held to the bar on output; PNG pictures are bounded by their pixels.
std::optional<std::uint64_t> Conversion::BytesOut() const {
  if (pdf_) return pdf_->BytesOut();
  return std::nullopt;
}

std::unique_ptr<PlotSink> Conversion::CairoSink() {
  auto sink = std::make_unique<PictureSink>(
      static_cast<PictureTarget&>(*this),
      [this](int index, bool landscape) { return ViewOfPage(index, landscape); },
      [this](std::string_view message) { Warn(message); });
  page_count_ = [s = sink.get()] { return s->PageCount(); };
  return sink;
}

bool Conversion::ReadFailed() {
  if (!input_->failed()) return false;
  err_ << "hpglview: cannot read '" << plot_path_ << "': " << std::strerror(input_->error())
       << '\n';
  return true;
}

// The PDF document is opened before the first page arrives.
bool Conversion::StartPdf() {
  if (OverwritesPlot(pdf_name_, 1)) return false;
  pdf_file_ = std::make_unique<OutputFile>(pdf_name_);
  if (!pdf_file_->Open()) {
    CannotWrite(pdf_name_, std::strerror(errno));
    return false;
  }
  pdf_ = std::make_unique<PdfDocument>(pdf_file_->get(), options_.charset);
  return true;
}

bool Conversion::FinishPdf() {
  if (!pdf_->Finish()) {
    CannotWrite(pdf_name_, pdf_->Error());
    return false;
  }
  if (!pdf_file_->Commit()) {
    CannotWrite(pdf_name_, std::strerror(errno));
    return false;
  }
  out_ << pdf_name_ << '\n';
  return true;
}

// The plot would write more than its bar: the pages ended before stay, the page being
// drawn is removed, and a PDF is completed with the pages before it (none: no file).
int Conversion::OverLimit() {
  err_ << "hpglview: " << shown_path_ << ": page " << page_count_() + 1
       << " and those after it are not written: the pages would be more than "
       << kOutputBytesPerByteRead << " times the size of the plot\n";
  if (page_file_) {
    (void)writer_.Drain();  // the file is removed whether its last block reached it or not
    page_file_.reset();
  }
  if (pdf_) {
    if (!pdf_->DropPage()) {
      CannotWrite(pdf_name_, pdf_->Error());
    } else if (pdf_->PageCount() > 0) {
      FinishPdf();
    }
  }
  return 1;
}

int Conversion::Run() {
  // A page fitted to its drawing is drawn once a first pass has found its box, so such a
  // plot is read twice.
  const bool two_passes = format_ != Format::kSvg && !SheetRect(options_.paper);
  input_ = PlotInput::Open(plot_path_, two_passes);
  if (!input_) {
    err_ << "hpglview: cannot open '" << plot_path_ << "': " << std::strerror(errno) << '\n';
    return 1;
  }
  std::vector<char> block(kReadBlockBytes);
  std::uint64_t offset = 0;
  auto read_block = [&] {
    const std::size_t n = input_->ReadAt(offset, block.data(), block.size());
    offset += n;
    return n;
  };
  // Nothing is written for a file that is no plot, and its noise is not reported.
  std::size_t n = read_block();
  if (ReadFailed()) return 1;
  if (!LooksLikeHpgl(std::string_view(block.data(), n))) {
    err_ << "hpglview: " << shown_path_ << ": not an HP-GL plot file\n";
    return 1;
  }
  const std::optional<Rect> hard_clip = SheetRect(options_.paper).value_or(kPlotterReach);
  if (two_passes) boxes_ = std::make_unique<PageBoxes>(*input_, hard_clip);
  if (format_ == Format::kPdf && !StartPdf()) return 1;
  const std::unique_ptr<PlotSink> sink = format_ == Format::kSvg ? SvgSink() : CairoSink();
  Plotter plotter(*sink);
  plotter.SetHardClip(hard_clip);
  plotter.SetOutputAllowance(output_allowance_);
  for (;;) {
    plotter.Feed(std::string_view(block.data(), n));
    if (write_failed_ || input_->failed() || plotter.OutputOverLimit()) {
      Drain();  // before a message: the drawing thread may be writing one
      if (write_failed_ || ReadFailed()) return 1;
      return OverLimit();
    }
    if (n < block.size()) break;
    n = read_block();
  }
  if (input_->failed()) {
    Drain();
    ReadFailed();
    return 1;
  }
  plotter.Finish();
  Drain();
  if (write_failed_ || ReadFailed()) return 1;
  if (plotter.OutputOverLimit()) return OverLimit();
  if (page_count_() == 0) {
    err_ << "hpglview: " << shown_path_ << ": nothing is drawn; no page written\n";
    return 0;
  }
  if (pdf_ && !FinishPdf()) return 1;
  return 0;
}

}  // namespace

int RunHpglView(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                const WindowRunner& window, std::uint64_t output_allowance,
                DrawingThread drawing_thread) {
  struct CachesReleased {
    ~CachesReleased() { ReleaseDrawingCaches(); }
  } caches_released;
  const std::variant<CommandLine, int> parsed = ParseCommandLine(args, out, err);
  if (const int* exit_code = std::get_if<int>(&parsed)) return *exit_code;
  const CommandLine& line = std::get<CommandLine>(parsed);

  if (line.options.window) {
    if (!window) {
      err << "hpglview: this build has no window\n";
      return 1;
    }
    return window(line.plot_path, line.options, err);
  }
  if (line.plot_path == "-" && line.output.empty()) {
    return UsageError(err, "name an OUTPUT when the plot comes from standard input");
  }
  try {
    return Conversion(line, out, err, output_allowance, drawing_thread).Run();
  } catch (const std::bad_alloc&) {
    // Whatever was being written is removed as the conversion unwinds.
    err << "hpglview: out of memory\n";
    return 1;
  }
}

}  // namespace hpglview
