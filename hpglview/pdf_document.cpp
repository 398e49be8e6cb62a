// The document's objects: 1 the page tree, 2 the catalogue, 3 the document information,
// then per page its content stream and the page; a page's stream states its length, and
// one too long to hold until its end gives its length in an object after it. Pages of one
// size share the stream that sets up their coordinates and the size itself, which the page
// tree gives; the pages' dictionaries are gathered a hundred at a time into compressed
// object streams. The label fonts and their glyphs come last, then the index, as a
// compressed stream. Labels are set in
// the system's monospace font, taken glyph by glyph as outlines into Type 3 fonts of 256
// characters each, with a table that maps them back to Unicode for text search and copy.
#include "hpglview/pdf_document.h"

#include <cairo.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "hpglview/cairo_page.h"
#include "platform/text.h"

namespace hpglview {
namespace {

constexpr double kPointsPerUnit = 72.0 / 25.4 / kUnitsPerMm;
constexpr double kFontSizePerCapHeight = 1 / 0.7;
constexpr double kHairlineUnits = 1;
constexpr double kGlyphUnits = 1000;  // glyph space units per em
constexpr std::size_t kContentChunkBytes = std::size_t{1} << 16;
// A form takes about 150 bytes of its own (its object, length, index entry and name); a polygon
// of this many points costs more to draw again.
constexpr std::size_t kFewestFormPoints = 64;
constexpr int kCatalogObject = 2;
constexpr int kInfoObject = 3;
// Chords shared as a form: fewer are written as strokes, which is shorter.
constexpr int kFewestFormChords = 9;
// The shapes of chords a page counts and the bytes of the forms it holds for them until
// its end: past these, chords are strokes.
constexpr std::size_t kMaxCountedShapes = 16384;
constexpr std::size_t kMaxFormBytes = std::size_t{8} << 20;
// A tile of hatch lines spans about this many plotter units (100 mm), with at most this many
// lines each way: renderers that give a tile a whole number of pixels misplace the lines by
// up to half a pixel per tile, so the fewer tiles an area takes, the closer they lie; but
// each line adds to the tile, and a plot may ask for a new pattern with every fill.
constexpr double kHatchTileUnits = 4000;
constexpr int kMaxHatchTileLines = 64;

// A number as PDF writes it: fixed point, no trailing zeros, never an exponent.
void AppendPdfNumber(double value, std::string& out, int decimals = 2) {
  if (!std::isfinite(value)) value = 0;
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::fixed, decimals);
  if (error != std::errc()) {
    out += '0';
    return;
  }
  if (std::find(buffer, end, '.') != end) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (text == "-0") text = "0";
  out += text;
}

void AppendNumbers(std::string& out, std::initializer_list<double> values, int decimals = 2) {
  for (const double v : values) {
    AppendPdfNumber(v, out, decimals);
    out += ' ';
  }
}

void AppendHex(unsigned value, int digits, std::string& out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 15];
}

// The characters of valid UTF-8, each as its own bytes.
std::vector<std::string_view> Characters(std::string_view utf8) {
  std::vector<std::string_view> characters;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length =
        std::min(std::max<std::size_t>(platform::Utf8SequenceLength(static_cast<unsigned char>(utf8[i])), 1),
                 utf8.size() - i);
    characters.push_back(utf8.substr(i, length));
    i += length;
  }
  return characters;
}

// The code point of one UTF-8 character.
char32_t CodePoint(std::string_view character) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(character[i])); };
  if (character.size() == 1) return byte(0);
  char32_t c = byte(0) & (char32_t{0x7F} >> character.size());
  for (std::size_t i = 1; i < character.size(); ++i) c = c << 6 | (byte(i) & 0x3F);
  return c;
}

}  // namespace

// The monospace font's glyphs through cairo, unhinted, at kGlyphUnits to the em.
class GlyphSource {
 public:
  struct Info {
    unsigned long index = 0;
    double advance = 0;
  };

  GlyphSource()
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)), cr_(cairo_create(surface_)) {
    cairo_select_font_face(cr_, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, kGlyphUnits);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
  }
  ~GlyphSource() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  GlyphSource(const GlyphSource&) = delete;
  GlyphSource& operator=(const GlyphSource&) = delete;

  /// The glyph of one character, given as UTF-8.
  std::optional<Info> Find(std::string_view utf8) {
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    const cairo_status_t status = cairo_scaled_font_text_to_glyphs(
        font, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count, nullptr, nullptr,
        nullptr);
    std::optional<Info> info;
    if (status == CAIRO_STATUS_SUCCESS && count > 0) {
      cairo_glyph_t glyph = glyphs[0];
      glyph.x = glyph.y = 0;
      cairo_text_extents_t extents;
      cairo_scaled_font_glyph_extents(font, &glyph, 1, &extents);
      info = Info{glyph.index, extents.x_advance};
    }
    cairo_glyph_free(glyphs);
    return info;
  }

  // The glyph's drawing for a Type 3 font: its width and box, then its outline filled, in
  // glyph space (y upwards).
  std::string Procedure(const Info& info) {
    cairo_glyph_t glyph{info.index, 0, 0};
    cairo_text_extents_t extents;
    cairo_scaled_font_glyph_extents(cairo_get_scaled_font(cr_), &glyph, 1, &extents);
    std::string ops;
    AppendNumbers(ops, {info.advance, 0, extents.x_bearing, -(extents.y_bearing + extents.height),
                        extents.x_bearing + extents.width, -extents.y_bearing});
    ops += "d1\n";
    cairo_new_path(cr_);
    cairo_glyph_path(cr_, &glyph, 1);
    cairo_path_t* path = cairo_copy_path(cr_);
    cairo_new_path(cr_);
    bool any = false;
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
      const cairo_path_data_t* d = &path->data[i];
      auto point = [&](int k) {
        AppendNumbers(ops, {d[k].point.x, -d[k].point.y});
      };
      switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
          point(1);
          ops += "m\n";
          break;
        case CAIRO_PATH_LINE_TO:
          point(1);
          ops += "l\n";
          break;
        case CAIRO_PATH_CURVE_TO:
          point(1);
          point(2);
          point(3);
          ops += "c\n";
          break;
        case CAIRO_PATH_CLOSE_PATH:
          ops += "h\n";
          break;
      }
      any = true;
    }
    cairo_path_destroy(path);
    if (any) ops += "f\n";
    return ops;
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// One page being written: its drawing goes as PDF operators into the content stream.
class PdfDocument::Page : public PagePainter {
 public:
  Page(PdfDocument& document, const PageView& view) : document_(document) {
    width_pt = view.width() * kPointsPerUnit;
    height_pt = view.height() * kPointsPerUnit;
    // Plotter units onto the page in points, y upwards from its lower-left corner.
    const Affine a = view.ToPage();
    const double k = kPointsPerUnit;
    AppendNumbers(setup, {k * a.xx, -k * a.yx, k * a.xy, -k * a.yy, k * a.x0, height_pt - k * a.y0},
                  6);
    setup += "cm\n";
    AppendNumbers(setup, {view.area.x0, view.area.y0, view.area.width(), view.area.height()});
    setup += "re W n\n1 J 1 j\n";
    area_ = view.area;
    base_ = {k * a.xx, -k * a.yx, k * a.xy, -k * a.yy, k * a.x0, height_pt - k * a.y0};
  }

  // A shape drawn again on the page is a form on the unit circle, drawn turned and scaled
  // into place with the pen's width (and an adaptive pattern's dashes) divided by the scale.
  // A fixed pattern, which runs on from line to line, takes the strokes.
  bool AddChords(const Chords& chords) override {
    EndRunningOn();
    if (finished_ || chords.count < kFewestFormChords || (!pattern_.solid() && !pattern_.adaptive)) {
      return false;
    }
    // Chords the paper cuts are drawn whole where the page's clip is that paper, unless
    // their pattern is fitted to the part on it.
    if (chords.cut_by && (pattern_.adaptive || !(*chords.cut_by == area_))) return false;
    const int form = document_.ChordForm(std::abs(chords.step_deg), chords.count);
    if (form == 0) return false;
    ClosePath();
    State(chords.colour, chords.width_mm, 1);
    const double r = chords.radius;
    const double a = chords.start_deg * std::numbers::pi / 180;
    const double mirror = chords.step_deg < 0 ? -1 : 1;  // clockwise: the unit shape mirrored
    ops_ += "q\n";
    AppendNumbers(ops_, {r * std::cos(a), r * std::sin(a), -mirror * r * std::sin(a), mirror * r * std::cos(a)}, 6);
    AppendNumbers(ops_, {chords.centre.x, chords.centre.y});
    ops_ += "cm\n";
    AppendNumbers(ops_, {std::max(chords.width_mm * kUnitsPerMm, kHairlineUnits) / r}, 9);
    ops_ += "w\n";
    if (pattern_.adaptive) {
      const double chord = 2 * r * std::sin(std::abs(chords.step_deg) * std::numbers::pi / 360);
      const double stretch = pattern_.StretchFor(chord) / r;
      ops_ += '[';
      for (std::size_t i = 0; i < pattern_.count; ++i) {
        if (i > 0) ops_ += ' ';
        AppendPdfNumber(pattern_.parts[i] * stretch, ops_, 9);
      }
      ops_ += "] 0 d\n";
    }
    ops_ += "/X" + std::to_string(form) + " Do\nQ\n";
    Flush();
    return true;
  }

  /// Starts the content with the setup, for a page that does not share it.
  void BeginWithSetup() { ops_ = setup; }

  void Add(const Stroke& stroke) override {
    if (finished_) return;
    if (!Extend(stroke.colour, stroke.width_mm, stroke.from, LineLength(stroke))) {
      AppendNumbers(ops_, {stroke.from.x, stroke.from.y});
      ops_ += "m\n";
    }
    AppendNumbers(ops_, {stroke.to.x, stroke.to.y});
    ops_ += "l\n";
    path_.end = stroke.to;
    Flush();
  }

  // As Bézier curves of at most a quarter turn each.
  void Add(const Arc& arc) override {
    if (finished_) return;
    if (!Extend(arc.colour, arc.width_mm, arc.From(), LineLength(arc))) {
      const Point from = arc.From();
      AppendNumbers(ops_, {from.x, from.y});
      ops_ += "m\n";
    }
    AppendCurves(arc.centre, arc.radius, arc.start_deg, arc.sweep_deg);
    path_.end = arc.To();
    Flush();
  }

  // The characters side by side at the plotter's pitch: the font is stretched so that its
  // advance fills a character cell.
  void Add(const LabelRun& run) override {
    EndRunningOn();
    if (finished_) return;
    ClosePath();
    std::string utf8;
    if (AppendLabelUtf8(run.text, document_.charset_, utf8) == 0) return;
    const double height_units = run.height_cm * kUnitsPerCm;
    const std::vector<std::string_view> characters = Characters(utf8);
    const double length_units =
        static_cast<double>(characters.size()) * 1.5 * run.width_cm * kUnitsPerCm;
    if (height_units <= 0 || length_units <= 0) return;
    std::vector<Glyph> glyphs;
    double advance = 0;
    for (const std::string_view c : characters) {
      if (const std::optional<Glyph> glyph = document_.GlyphOf(c)) {
        glyphs.push_back(*glyph);
        advance += glyph->advance;
      }
    }
    if (glyphs.empty()) return;
    const double size = height_units * kFontSizePerCapHeight;
    const double stretch = advance > 0 ? length_units / (advance / kGlyphUnits * size) : 1;
    const double angle = run.angle_deg * std::numbers::pi / 180;
    const Rgb c = ToRgb(run.colour);
    AppendNumbers(ops_, {c.r, c.g, c.b}, 4);
    ops_ += "rg\nBT\n";
    AppendNumbers(ops_, {stretch * size * std::cos(angle), stretch * size * std::sin(angle),
                         -size * std::sin(angle), size * std::cos(angle), run.origin.x,
                         run.origin.y},
                  4);
    ops_ += "Tm\n";
    int font = -1;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      if (glyphs[i].font != font) {
        if (font >= 0) ops_ += "> Tj\n";
        font = glyphs[i].font;
        document_.page_fonts_.insert(font);
        ops_ += "/F" + std::to_string(font) + " 1 Tf <";
      }
      AppendHex(static_cast<unsigned>(glyphs[i].code), 2, ops_);
    }
    ops_ += "> Tj\nET\n";
    Flush();
  }

  // Each outline a closed subpath (circles and wedges whose chords cannot be seen with their
  // arcs, as the SVG pages have them); a fill that lets the page show through goes through a
  // graphics state of its opacity.
  void Add(const Fill& fill) override {
    EndRunningOn();
    if (finished_) return;
    ClosePath();
    const bool translucent = fill.opacity < 1;
    if (translucent) {
      const int opacity = document_.OpacityState(fill.opacity);
      ops_ += "q /A" + std::to_string(opacity) + " gs\n";
    }
    const Rgb c = ToRgb(fill.colour);
    AppendNumbers(ops_, {c.r, c.g, c.b}, 4);
    ops_ += "rg\n";
    AppendOutlines(fill);
    ops_ += fill.even_odd ? "f*\n" : "f\n";
    if (translucent) ops_ += "Q\n";
    Flush();
  }

  // The area filled with a tiling pattern of the hatch lines. A pattern's space is that of the
  // page before its setup, or in a form the form's own (the setup's, where it is drawn).
  bool AddHatch(const Hatching& hatching) override {
    EndRunningOn();
    if (finished_) return true;
    ClosePath();
    static constexpr std::array<double, 6> kIdentity{1, 0, 0, 1, 0, 0};
    const int pattern = document_.HatchPattern(hatching, group_ != 0 ? kIdentity : base_);
    ops_ += "/Pattern cs /P" + std::to_string(pattern) + " scn\n";
    AppendOutlines(hatching.area);
    ops_ += hatching.area.even_odd ? "f*\n" : "f\n";
    Flush();
    return true;
  }

  /// The content not yet compressed into the file.
  std::size_t HeldBytes() const { return ops_.size(); }

  void SetPattern(const LinePattern& pattern) override {
    EndRunningOn();
    ClosePath();
    pattern_ = pattern;
  }

  // A group is a form of the document's, drawn where it ends and wherever it is drawn again:
  // one of a large buffer from its first drawing on, else from its second. It states the
  // colour, width and dashes it draws with; after it, those of the page are in force again.
  bool BeginGroup(std::size_t points, int slot, bool again) override {
    EndRunningOn();
    if (finished_ || group_ != 0 || slot < 0 || slot > 2 || (!again && points < kFewestFormPoints)) {
      return false;
    }
    ClosePath();
    group_ = document_.BeginForm(ops_, area_);
    slot_ = slot;
    page_stated_ = {stated_, stated_dashes_};
    stated_.clear();
    stated_dashes_.clear();
    return true;
  }

  void EndGroup() override {
    if (running_on_.state != RunningOn::State::kNone) return EndRunningOn(true);
    EndForm();
  }

  bool Repeat(int slot) override {
    EndRunningOn();
    if (finished_ || slot < 0 || slot > 2 || kept_[static_cast<std::size_t>(slot)] == 0) return false;
    ClosePath();
    ops_ += "/X" + std::to_string(kept_[static_cast<std::size_t>(slot)]) + " Do\n";
    path_.resume = kept_resume_[static_cast<std::size_t>(slot)];
    Flush();
    return true;
  }

  // Lines that go on from the pattern of the path before are a form whose first path takes
  // the dashes in force where it is drawn: before each drawing they are stated at the phase
  // where the line before leaves the pattern. The form begins with its first line, where
  // that goes on from the open path.
  bool BeginGroupRunningOn(std::size_t /*points*/, int slot) override {
    EndRunningOn();
    if (finished_ || group_ != 0 || slot < 0 || slot > 2 || !path_.open || pattern_.solid() || pattern_.adaptive) {
      return false;
    }
    kept_running_on_[static_cast<std::size_t>(slot)].form = 0;
    running_on_ = {};
    running_on_.state = RunningOn::State::kAsked;
    running_on_.slot = slot;
    return true;
  }

  bool RepeatRunningOn(int slot) override {
    EndRunningOn();
    if (finished_ || slot < 0 || slot > 2) return false;
    const RunningOnForm& kept = kept_running_on_[static_cast<std::size_t>(slot)];
    if (kept.form == 0 || !(kept.pattern == pattern_)) return false;
    // Where the first line would go on from the open path or take the pattern up from the
    // line before, and at what phase.
    std::optional<double> phase;
    if (path_.open && !path_.Ends(kept.colour, kept.width_mm, pattern_, kept.first) && path_.end == kept.first) {
      phase = path_.dash_at_end;
    } else if (!path_.open && path_.resume.valid && path_.resume.at == kept.first &&
               path_.resume.colour == kept.colour && path_.resume.width_mm == kept.width_mm) {
      phase = path_.resume.phase;
    }
    if (phase.has_value() == kept.afresh) return false;
    ClosePath();
    if (phase) {
      *phase = std::fmod(*phase, pattern_.Length());
      StateDashes(DashesText(1, *phase));
    }
    ops_ += "/X" + std::to_string(kept.form) + " Do\n";
    path_.resume = kept.one_path ? OpenPath::Resume{true, kept.end.at, *phase + kept.length, kept.colour, kept.width_mm}
                                 : kept.end;
    Flush();
    return true;
  }

  void Finish() override {
    if (finished_) return;
    EndRunningOn();
    EndForm();
    ClosePath();
    document_.Content(ops_, true);
    finished_ = true;
  }

  double width_pt = 0, height_pt = 0;
  // The coordinates in plotter units, clipped to the sheet, and the pen's round ends.
  std::string setup;

 private:
  // A new path states its colour, width and dashes where they differ from the last one's.
  bool Extend(Colour colour, double width_mm, Point from, double line_length) {
    if (running_on_.state != RunningOn::State::kNone) RunOn(colour, width_mm, from);
    if (path_.Ends(colour, width_mm, pattern_, from)) ClosePath();
    const bool was_open = path_.open;
    const bool joined = path_.Continue(colour, width_mm, from, pattern_, line_length);
    if (!was_open) {
      if (running_on_.state == RunningOn::State::kDefining && !running_on_.afresh) {
        ++running_on_.paths;
        // The form's first path takes its offset from where the form is drawn, so a move
        // ends it; the paths after it state their own.
        path_.offset_given = true;
        if (running_on_.paths == 2) stated_dashes_.clear();
      }
      State(colour, width_mm, path_.stretch);
    }
    return joined;
  }
  // The group's first line: where it goes on from the open path, that path ends there and
  // the form begins, its dashes stated as they stand there; where it does not (the last line
  // ended a little elsewhere), the form begins the pattern afresh, as a group drawn again does.
  void RunOn(Colour colour, double width_mm, Point from) {
    if (running_on_.state == RunningOn::State::kDefining) return;
    running_on_.state = RunningOn::State::kDefining;
    running_on_.first = from;
    running_on_.colour = colour;
    running_on_.width_mm = width_mm;
    running_on_.paths = 0;
    running_on_.afresh = !path_.open || path_.Ends(colour, width_mm, pattern_, from) || !(from == path_.end);
    const OpenPath::Resume leaves = path_.Leaves(pattern_);
    running_on_.phase = running_on_.afresh ? 0 : std::fmod(leaves.phase, pattern_.Length());
    ClosePath();
    running_on_.form = document_.BeginForm(ops_, area_);
    page_stated_ = {stated_, stated_dashes_};
    stated_.clear();
    stated_dashes_.clear();
    if (!running_on_.afresh) {
      stated_dashes_ = DashesText(1, running_on_.phase);
      path_.resume = leaves;
    }
  }
  // Ends a group that goes on from the pattern before: its form is drawn at the phase it
  // began at, and kept when `keep` (the group ended as such).
  void EndRunningOn(bool keep = false) {
    if (running_on_.state == RunningOn::State::kNone) [[likely]] return;
    const RunningOn r = running_on_;
    running_on_.state = RunningOn::State::kNone;
    if (r.state != RunningOn::State::kDefining) return;
    const bool one_path = !r.afresh && r.paths == 1 && path_.open;
    const OpenPath::Resume leaves = path_.Leaves(pattern_);
    const double length = path_.dash_at_end - r.phase;
    ClosePath();
    document_.EndForm(ops_);
    std::tie(stated_, stated_dashes_) = page_stated_;
    if (!r.afresh) StateDashes(DashesText(1, r.phase));
    ops_ += "/X" + std::to_string(r.form) + " Do\n";
    if (keep) {
      kept_running_on_[static_cast<std::size_t>(r.slot)] = {r.form, r.first, r.afresh, leaves, length, one_path,
                                                            pattern_, r.colour, r.width_mm};
    }
    path_.resume = leaves;
    Flush();
  }
  // The dashes of the pattern (stretched so much) at a phase, as stated.
  std::string DashesText(double stretch, double offset) const {
    std::string dashes = "[";
    for (std::size_t i = 0; i < pattern_.count; ++i) {
      if (i > 0) dashes += ' ';
      AppendPdfNumber(pattern_.parts[i] * stretch, dashes);
    }
    dashes += "] ";
    if (offset > 0) {
      AppendPdfNumber(offset, dashes);
    } else {
      dashes += '0';
    }
    dashes += " d\n";
    return dashes;
  }
  void StateDashes(std::string dashes) {
    if (dashes == stated_dashes_) return;
    ops_ += dashes;
    stated_dashes_ = std::move(dashes);
  }
  // States the colour, width and dashes (stretched so much) where they differ from the last.
  void State(Colour colour, double width_mm, double stretch) {
    std::string state;
    const Rgb c = ToRgb(colour);
    AppendNumbers(state, {c.r, c.g, c.b}, 4);
    state += "RG\n";
    AppendNumbers(state, {std::max(width_mm * kUnitsPerMm, kHairlineUnits)});
    state += "w\n";
    if (state != stated_) {
      ops_ += state;
      stated_ = std::move(state);
    }
    StateDashes(DashesText(stretch, path_.offset));
  }
  // Each outline of the fill a closed subpath; a circle or wedge whose chords cannot be seen
  // with its arc.
  void AppendOutlines(const Fill& fill) {
    std::size_t start = 0;
    auto curve = fill.curves.begin();
    for (std::size_t k = 0; k < fill.ends.size(); ++k) {
      const std::uint32_t end = fill.ends[k];
      while (curve != fill.curves.end() && curve->outline < k) ++curve;
      // A circle or wedge whose chords cannot be seen, with its arc.
      if (curve != fill.curves.end() && curve->outline == k && curve->arc && !curve->cut) {
        const Point from = curve->Vertex(0);
        if (curve->wedge) {
          AppendNumbers(ops_, {curve->centre.x, curve->centre.y});
          ops_ += "m\n";
          AppendNumbers(ops_, {from.x, from.y});
          ops_ += "l\n";
        } else {
          AppendNumbers(ops_, {from.x, from.y});
          ops_ += "m\n";
        }
        AppendCurves(curve->centre, curve->radius, curve->start_deg, curve->step_deg * curve->count);
        ops_ += "h\n";
        start = end;
        continue;
      }
      for (std::size_t i = start; i < end && i < fill.points.size(); ++i) {
        AppendNumbers(ops_, {fill.points[i].x, fill.points[i].y});
        ops_ += i == start ? "m\n" : "l\n";
      }
      if (end > start) ops_ += "h\n";
      start = end;
    }
  }
  void ClosePath() {
    path_.resume.valid = false;
    if (!path_.open) return;
    ops_ += "S\n";
    path_.open = false;
  }
  void Flush() {
    if (ops_.size() >= kContentChunkBytes) document_.Content(ops_, false);
  }
  // The arc from where the path stands, as Bézier curves of at most a quarter turn each.
  void AppendCurves(Point centre, double radius, double start_deg, double sweep_deg) {
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep_deg) / 90 - 1e-9)));
    const double step = sweep_deg / pieces * std::numbers::pi / 180;
    const double handle = 4.0 / 3.0 * std::tan(step / 4) * radius;
    double a0 = start_deg * std::numbers::pi / 180;
    for (int i = 0; i < pieces; ++i) {
      const double a1 = a0 + step;
      const double x0 = centre.x + radius * std::cos(a0);
      const double y0 = centre.y + radius * std::sin(a0);
      const double x3 = centre.x + radius * std::cos(a1);
      const double y3 = centre.y + radius * std::sin(a1);
      AppendNumbers(ops_, {x0 - handle * std::sin(a0), y0 + handle * std::cos(a0),
                           x3 + handle * std::sin(a1), y3 - handle * std::cos(a1), x3, y3});
      ops_ += "c\n";
      a0 = a1;
    }
  }
  void EndForm() {
    if (group_ == 0) return;
    const OpenPath::Resume leaves = path_.Leaves(pattern_);
    ClosePath();
    document_.EndForm(ops_);
    kept_[static_cast<std::size_t>(slot_)] = group_;
    group_ = 0;
    std::tie(stated_, stated_dashes_) = page_stated_;
    ops_ += "/X" + std::to_string(kept_[static_cast<std::size_t>(slot_)]) + " Do\n";
    kept_resume_[static_cast<std::size_t>(slot_)] = leaves;
    path_.resume = leaves;
    Flush();
  }

  PdfDocument& document_;
  std::string ops_;
  OpenPath path_;
  LinePattern pattern_;
  std::string stated_;  // the colour and width stated last
  std::string stated_dashes_ = "[] 0 d\n";  // the dashes in force: at first none
  int group_ = 0;  // the form being written
  int slot_ = 0;   // and its slot
  std::pair<std::string, std::string> page_stated_;  // what the page stated before it
  std::array<int, 3> kept_{};  // the forms written last, by slot
  std::array<OpenPath::Resume, 3> kept_resume_{};  // where they leave a fixed pattern
  // A group that goes on from the pattern before: asked for, then its form being written
  // (which began at `phase`, where its first line starts; the paths it has begun).
  struct RunningOn {
    enum class State : std::uint8_t { kNone, kAsked, kDefining };
    State state = State::kNone;
    int slot = 0;
    int form = 0;
    Point first;
    bool afresh = false;  // its first line does not go on from the path before
    double phase = 0;
    Colour colour = 0;
    double width_mm = 0;
    int paths = 0;
  };
  RunningOn running_on_;
  // Such forms kept, by slot (form 0: none): where their first line begins and whether it
  // began the pattern afresh, where they leave the pattern (as one path `length` long from
  // where they begin, or after paths of their own).
  struct RunningOnForm {
    int form = 0;
    Point first;
    bool afresh = false;
    OpenPath::Resume end;
    double length = 0;
    bool one_path = false;
    LinePattern pattern;
    Colour colour = 0;
    double width_mm = 0;
  };
  std::array<RunningOnForm, 3> kept_running_on_{};
  bool finished_ = false;
  Rect area_;  // what the page shows, its clip
  std::array<double, 6> base_{};  // the setup's matrix: plotter units onto the page
};

// The form of `count` chords over `step_deg` each on the unit circle, from angle 0
// anticlockwise: its object, or 0 while the page has drawn it once only (then strokes are
// shorter) or holds all the forms it may.
int PdfDocument::ChordForm(double step_deg, int count) {
  const auto key = std::make_pair(step_deg, count);
  auto shape = chord_forms_.find(key);
  if (shape == chord_forms_.end()) {
    if (chord_forms_.size() >= kMaxCountedShapes) return 0;
    chord_forms_.emplace(key, 0);
    return 0;
  }
  if (shape->second != 0) return shape->second;
  std::string content = "1 0 m\n";
  for (int i = 1; i <= count; ++i) {
    const double a = step_deg * i * std::numbers::pi / 180;
    AppendNumbers(content, {std::cos(a), std::sin(a)}, 8);
    content += "l\n";
  }
  content += "S";
  if (form_bytes_ + content.size() > kMaxFormBytes) return 0;
  form_bytes_ += content.size();
  // Held compressed: less memory, and what it will take in the file is known.
  uLongf packed_size = compressBound(static_cast<uLong>(content.size()));
  std::string packed(packed_size, '\0');
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
               reinterpret_cast<const Bytef*>(content.data()),
               static_cast<uLong>(content.size())) != Z_OK) {
    failure_ = "compression failed";
    packed_size = 0;
  }
  packed.resize(packed_size);
  packed_form_bytes_ += packed.size();
  shape->second = NewObject();
  forms_.emplace_back(shape->second, std::move(packed));
  return shape->second;
}

// A tiling pattern of the hatch lines: a tile a whole number of steps square, each line across
// the middle of its step (and as many down, crossed) as a filled band of the pen's width, in
// plotter units turned by the angle; the tiles lie half a step off the lines, which then lie
// on the multiples of the step from the origin. The matrix takes this onto `base`, the space
// the fill is drawn in. Its object, named /P and its number on a page.
int PdfDocument::HatchPattern(const Hatching& hatching, const std::array<double, 6>& base) {
  if (hatch_patterns_.size() >= kMaxCountedShapes) hatch_patterns_.clear();
  const HatchKey key{hatching.area.colour,
                     {hatching.width_mm, hatching.step, hatching.angle_deg, hatching.origin.x,
                      hatching.origin.y, hatching.cross ? 1.0 : 0.0, base[0], base[1], base[2],
                      base[3], base[4], base[5]}};
  auto [pattern, added] = hatch_patterns_.try_emplace(key, 0);
  if (added) {
    pattern->second = NewObject();
    // Counted as it will be written; made again then, to hold no more than its key.
    const PatternText text = HatchPatternText(key);
    new_pattern_bytes_ += text.dictionary.size() + text.content.size();
    new_patterns_.emplace_back(pattern->second, key);
  }
  page_patterns_.insert(pattern->second);
  return pattern->second;
}

// The dictionary entries and content of the pattern of `key` (see HatchPattern).
PdfDocument::PatternText PdfDocument::HatchPatternText(const HatchKey& key) {
  const auto& [width_mm, step, angle_deg, origin_x, origin_y, cross, b0, b1, b2, b3, b4, b5] = key.second;
  const double half = step / 2;
  const double width = std::max(width_mm * kUnitsPerMm, kHairlineUnits);
  const double angle = angle_deg * std::numbers::pi / 180;
  const double c = std::cos(angle), s = std::sin(angle);
  const double back = cross != 0 ? half : 0;
  // The tile's corner, and the turn onto it, then the space drawn in.
  const double tile[6] = {c, s, -s, c, origin_x - back * c + half * s, origin_y - back * s - half * c};
  const double matrix[6] = {tile[0] * b0 + tile[1] * b2,      tile[0] * b1 + tile[1] * b3,
                            tile[2] * b0 + tile[3] * b2,      tile[2] * b1 + tile[3] * b3,
                            tile[4] * b0 + tile[5] * b2 + b4, tile[4] * b1 + tile[5] * b3 + b5};
  const int lines = std::clamp(static_cast<int>(std::ceil(kHatchTileUnits / step)), 1, kMaxHatchTileLines);
  const double size = step * lines;
  std::string dictionary = "/Type/Pattern/PatternType 1/PaintType 1/TilingType 1/BBox[0 0 ";
  AppendNumbers(dictionary, {size, size}, 4);
  dictionary.back() = ']';
  dictionary += "/XStep ";
  AppendPdfNumber(size, dictionary, 4);
  dictionary += "/YStep ";
  AppendPdfNumber(size, dictionary, 4);
  dictionary += "/Resources<<>>/Matrix[";
  for (const double v : matrix) {
    AppendPdfNumber(v, dictionary, 8);
    dictionary += ' ';
  }
  dictionary.back() = ']';
  std::string content;
  const Rgb colour = ToRgb(key.first);
  AppendNumbers(content, {colour.r, colour.g, colour.b}, 4);
  content += "rg\n";
  for (int i = 0; i < lines; ++i) {
    const double middle = half + step * i;
    AppendNumbers(content, {0, middle - width / 2, size, width}, 4);
    content += "re\n";
    if (cross != 0) {
      AppendNumbers(content, {middle - width / 2, 0, width, size}, 4);
      content += "re\n";
    }
  }
  content += "f";
  std::string packed(compressBound(static_cast<uLong>(content.size())), '\0');
  uLongf packed_size = static_cast<uLongf>(packed.size());
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
               reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size())) == Z_OK &&
      packed_size < content.size()) {
    content.assign(packed, 0, packed_size);
    dictionary += "/Filter/FlateDecode";
  }
  return {std::move(dictionary), std::move(content)};
}

PdfDocument::PdfDocument(std::FILE* out, Charset charset) : out_(out), charset_(charset) {
  // The page tree, the catalogue and the information come first in number, last in the file.
  for (int i = 0; i < kInfoObject; ++i) NewObject();
  Put("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
}

PdfDocument::~PdfDocument() {
  if (stream_) deflateEnd(stream_.get());
}

int PdfDocument::NewObject() {
  offsets_.push_back(0);
  return static_cast<int>(offsets_.size() - 1);
}

void PdfDocument::BeginObject(int object) {
  offsets_[static_cast<std::size_t>(object)] = written_;
  Put(std::to_string(object) + " 0 obj\n");
}

void PdfDocument::Put(std::string_view bytes) {
  if (write_failed_) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) write_failed_ = true;
  written_ += bytes.size();
}

bool PdfDocument::Deflate(std::string_view bytes, bool last, std::string* held) {
  z_stream& z = *stream_;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(deflated_.data());
    z.avail_out = static_cast<uInt>(deflated_.size());
    const int status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) {
      failure_ = "compression failed";
      return false;
    }
    const std::string_view out(deflated_.data(), deflated_.size() - z.avail_out);
    if (held != nullptr) {
      held->append(out);
    } else {
      Put(out);
    }
    if (last ? status == Z_STREAM_END : z.avail_out != 0) return true;
  }
}

// A page's content held whole is written as one object of its stated length, compressed
// unless that makes it longer; one that outgrows a chunk is compressed as it comes.
void PdfDocument::Content(std::string& ops, bool last) {
  if (!failure_.empty() || write_failed_) {
    ops.clear();
    return;
  }
  if (last && !streaming_) {
    std::string deflated;
    if (!Deflate(ops, true, &deflated)) return;
    const bool compressed = deflated.size() < ops.size();
    const std::string& data = compressed ? deflated : ops;
    WriteStream(content_object_, data, form_entries_ + (compressed ? "/Filter/FlateDecode" : ""));
    ops.clear();
    return;
  }
  if (!streaming_) {
    streaming_ = true;
    length_object_ = NewObject();
    BeginObject(content_object_);
    Put("<</Length " + std::to_string(length_object_) + " 0 R" + form_entries_ +
        "/Filter/FlateDecode>>\nstream\n");
  }
  Deflate(ops, last);
  stream_length_ = stream_->total_out;
  ops.clear();
}

std::optional<PdfDocument::Glyph> PdfDocument::GlyphOf(std::string_view character) {
  if (const auto found = glyph_of_.find(character); found != glyph_of_.end()) {
    if (found->second.font < 0) return std::nullopt;
    return found->second;
  }
  if (!glyphs_) glyphs_ = std::make_unique<GlyphSource>();
  const std::optional<GlyphSource::Info> info = glyphs_->Find(character);
  Glyph glyph{-1, 0, 0};
  if (info) {
    if (fonts_.empty() || fonts_.back().characters.size() == 256) {
      fonts_.push_back(Font{NewObject(), {}});
    }
    Font& font = fonts_.back();
    glyph = {static_cast<int>(fonts_.size() - 1), static_cast<int>(font.characters.size()),
             info->advance};
    font.characters.emplace_back(character);
  }
  glyph_of_.emplace(std::string(character), glyph);
  if (glyph.font < 0) return std::nullopt;
  return glyph;
}

// The graphics state of an opacity, in thousandths; named /A and that number on a page.
int PdfDocument::OpacityState(double opacity) {
  const int thousandths = static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 1000));
  auto [state, added] = opacity_states_.try_emplace(thousandths, 0);
  if (added) state->second = NewObject();
  page_opacities_.insert(thousandths);
  return thousandths;
}

// Ends the stream being written with `ops`; the next one starts afresh.
void PdfDocument::EndContent(std::string& ops) {
  Content(ops, true);
  if (streaming_) {
    Put("\nendstream\nendobj\n");
    BeginObject(length_object_);
    Put(std::to_string(stream_length_) + "\nendobj\n");
  }
  if (stream_) deflateReset(stream_.get());
  streaming_ = false;
  stream_length_ = 0;
  content_object_ = NewObject();
}

// The page's content so far ends with `ops`, and a form begins, in plotter units over `box`,
// with the page's resources: its object number.
int PdfDocument::BeginForm(std::string& ops, const Rect& box) {
  page_contents_.push_back(content_object_);
  EndContent(ops);
  if (resources_object_ == 0) resources_object_ = NewObject();
  form_entries_ = "/Type/XObject/Subtype/Form/BBox[";
  AppendNumbers(form_entries_, {box.x0, box.y0, box.x1, box.y1});
  form_entries_ += "]/Resources " + std::to_string(resources_object_) + " 0 R";
  page_forms_.push_back(content_object_);
  return content_object_;
}

// The form ends with `ops`; the page's content goes on in a stream of its own.
void PdfDocument::EndForm(std::string& ops) {
  EndContent(ops);
  form_entries_.clear();
}

PagePainter* PdfDocument::BeginPage(const PageView& view) {
  if (write_failed_ || !failure_.empty()) return nullptr;
  stream_ = std::make_unique<z_stream>();
  if (deflateInit(stream_.get(), Z_BEST_SPEED) != Z_OK) {
    stream_.reset();
    failure_ = "out of memory";
    return nullptr;
  }
  deflated_.resize(kContentChunkBytes);
  page_ = std::make_unique<Page>(*this, view);
  page_start_ = written_;
  setup_object_new_ = false;
  // The setup is shared from the second page of a size on: one page alone keeps it in its
  // own stream.
  if (page_->setup == last_setup_) {
    if (setup_object_ == 0) {
      setup_object_ = NewObject();
      setup_object_new_ = true;
      WriteStream(setup_object_, last_setup_);
    }
  } else {
    last_setup_ = page_->setup;
    setup_object_ = 0;
    page_->BeginWithSetup();
  }
  content_object_ = NewObject();
  streaming_ = false;
  stream_length_ = 0;
  page_contents_.clear();
  page_forms_.clear();
  form_entries_.clear();
  resources_object_ = 0;
  page_fonts_.clear();
  page_opacities_.clear();
  page_patterns_.clear();
  return page_.get();
}

bool PdfDocument::EndPage() {
  if (!page_) return false;
  page_->Finish();
  deflateEnd(stream_.get());
  stream_.reset();
  if (streaming_) {
    Put("\nendstream\nendobj\n");
    BeginObject(length_object_);
    Put(std::to_string(stream_length_) + "\nendobj\n");
  }
  // The size is the page tree's, that of the first page, unless this page's differs.
  std::string media_box = "/MediaBox [0 0 ";
  AppendPdfNumber(page_->width_pt, media_box, 3);
  media_box += ' ';
  AppendPdfNumber(page_->height_pt, media_box, 3);
  media_box += ']';
  if (page_objects_.empty()) first_media_box_ = media_box;
  std::string forms;
  for (const auto& [object, packed] : forms_) {
    WriteStream(object, packed,
                "/Filter/FlateDecode/Type/XObject/Subtype/Form/BBox[-65536 -65536 65536 65536]");
    forms += "/X" + std::to_string(object) + ' ' + std::to_string(object) + " 0 R";
  }
  for (const auto& [object, key] : new_patterns_) {
    const PatternText text = HatchPatternText(key);
    WriteStream(object, text.content, text.dictionary);
  }
  ForgetForms();
  const int page_object = NewObject();
  std::string page = "<</Type/Page/Parent " + std::to_string(kPagesObject) + " 0 R";
  if (media_box != first_media_box_) page += media_box;
  page += "/Contents ";
  std::vector<int> contents;
  if (setup_object_ != 0) contents.push_back(setup_object_);
  contents.insert(contents.end(), page_contents_.begin(), page_contents_.end());
  contents.push_back(content_object_);
  if (contents.size() > 1) {
    page += '[';
    for (const int content : contents) page += std::to_string(content) + " 0 R ";
    page.back() = ']';
  } else {
    page += std::to_string(content_object_) + " 0 R";
  }
  // Resources only where the page uses any; the page tree gives the others none. A page
  // with forms of its drawings shares them with those forms as an object of their own.
  std::string resources;
  if (!page_fonts_.empty() || !page_opacities_.empty() || !page_patterns_.empty() || !forms.empty() ||
      !page_forms_.empty()) {
    resources += "<<";
    if (!page_fonts_.empty()) {
      resources += "/Font<<";
      for (const int font : page_fonts_) {
        resources += "/F" + std::to_string(font) + ' ' +
                     std::to_string(fonts_[static_cast<std::size_t>(font)].object) + " 0 R";
      }
      resources += ">>";
    }
    if (!page_opacities_.empty()) {
      resources += "/ExtGState<<";
      for (const int opacity : page_opacities_) {
        resources += "/A" + std::to_string(opacity) + ' ' +
                     std::to_string(opacity_states_[opacity]) + " 0 R";
      }
      resources += ">>";
    }
    if (!page_patterns_.empty()) {
      resources += "/Pattern<<";
      for (const int pattern : page_patterns_) {
        resources += "/P" + std::to_string(pattern) + ' ' + std::to_string(pattern) + " 0 R";
      }
      resources += ">>";
    }
    if (!forms.empty() || !page_forms_.empty()) {
      resources += "/XObject<<" + forms;
      for (const int form : page_forms_) {
        resources += "/X" + std::to_string(form) + ' ' + std::to_string(form) + " 0 R";
      }
      resources += ">>";
    }
    resources += ">>";
    page += "/Resources";
    page += resources_object_ != 0 ? " " + std::to_string(resources_object_) + " 0 R" : resources;
  }
  page += ">>";
  Gather(page_object, std::move(page));
  if (resources_object_ != 0) {
    BeginObject(resources_object_);
    Put(resources + "\nendobj\n");
  }
  page_objects_.push_back(page_object);
  page_.reset();
  return !write_failed_ && failure_.empty();
}

// Objects the page wrote are numbers without an object again (the index lists them as
// free); those it only numbered, such as a font it began, are written at the end as ever.
bool PdfDocument::DropPage() {
  if (!page_) return true;
  page_.reset();
  deflateEnd(stream_.get());
  stream_.reset();
  streaming_ = false;
  stream_length_ = 0;
  form_entries_.clear();
  // Patterns the page began are not written; later pages make them afresh.
  std::set<int> unwritten;
  for (const auto& [object, key] : new_patterns_) unwritten.insert(object);
  std::erase_if(hatch_patterns_, [&](const auto& entry) { return unwritten.contains(entry.second); });
  ForgetForms();
  if (setup_object_new_) setup_object_ = 0;
  for (std::uint64_t& offset : offsets_) {
    if ((offset & kGathered) == 0 && offset >= page_start_) offset = 0;
  }
  if (write_failed_) return false;
  if (std::fflush(out_) != 0 || ftruncate(fileno(out_), static_cast<off_t>(page_start_)) != 0 ||
      std::fseek(out_, static_cast<long>(page_start_), SEEK_SET) != 0) {
    write_failed_ = true;
    return false;
  }
  written_ = page_start_;
  return true;
}

void PdfDocument::ForgetForms() {
  forms_.clear();
  chord_forms_.clear();
  form_bytes_ = 0;
  packed_form_bytes_ = 0;
  new_patterns_.clear();
  new_pattern_bytes_ = 0;
}

std::uint64_t PdfDocument::BytesOut() const {
  return written_ + packed_form_bytes_ + new_pattern_bytes_ + (page_ ? page_->HeldBytes() : 0);
}

void PdfDocument::WriteStream(int object, std::string_view data, std::string_view dictionary) {
  BeginObject(object);
  Put("<</Length " + std::to_string(data.size()) + std::string(dictionary) + ">>\nstream\n");
  Put(data);
  Put("\nendstream\nendobj\n");
}

// A Type 3 font of the glyphs' outlines, one code per character in the order of first use.
void PdfDocument::WriteFont(const Font& font) {
  std::string procedures = "<<";
  std::string widths;
  std::string differences = "0";
  std::string to_unicode =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
  for (std::size_t code = 0; code < font.characters.size(); ++code) {
    const std::optional<GlyphSource::Info> info = glyphs_->Find(font.characters[code]);
    const char32_t c = CodePoint(font.characters[code]);
    const int object = NewObject();
    WriteStream(object, info ? glyphs_->Procedure(*info) : "0 0 d0\n");
    procedures += " /g" + std::to_string(code) + ' ' + std::to_string(object) + " 0 R";
    AppendPdfNumber(info ? info->advance : 0, widths);
    widths += ' ';
    differences += " /g" + std::to_string(code);
    if (code % 100 == 0) {
      const std::size_t left = std::min<std::size_t>(100, font.characters.size() - code);
      to_unicode += std::to_string(left) + " beginbfchar\n";
    }
    to_unicode += '<';
    AppendHex(static_cast<unsigned>(code), 2, to_unicode);
    to_unicode += "> <";
    if (c < 0x10000) {
      AppendHex(static_cast<unsigned>(c), 4, to_unicode);
    } else {
      const char32_t v = c - 0x10000;
      AppendHex(static_cast<unsigned>(0xD800 + (v >> 10)), 4, to_unicode);
      AppendHex(static_cast<unsigned>(0xDC00 + (v & 0x3FF)), 4, to_unicode);
    }
    to_unicode += ">\n";
    if (code % 100 == 99 || code + 1 == font.characters.size()) to_unicode += "endbfchar\n";
  }
  to_unicode += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  const int unicode_object = NewObject();
  WriteStream(unicode_object, to_unicode);
  BeginObject(font.object);
  Put("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix [0.001 0 0 0.001 0 0]\n"
      "/CharProcs " + procedures + " >>\n/Encoding << /Type /Encoding /Differences [" +
      differences + "] >>\n/FirstChar 0 /LastChar " +
      std::to_string(font.characters.size() - 1) + " /Widths [" + widths + "]\n/ToUnicode " +
      std::to_string(unicode_object) + " 0 R >>\nendobj\n");
}

bool PdfDocument::Finish() {
  if (page_) EndPage();
  WriteGathered();
  for (const Font& font : fonts_) WriteFont(font);
  for (const auto& [thousandths, object] : opacity_states_) {
    BeginObject(object);
    std::string state = "<< /Type /ExtGState /ca ";
    AppendPdfNumber(thousandths / 1000.0, state, 3);
    Put(state + " >>\nendobj\n");
  }
  BeginObject(kPagesObject);
  std::string pages = "<</Type/Pages" + first_media_box_ + "/Resources<<>>/Kids[";
  for (std::size_t i = 0; i < page_objects_.size(); ++i) {
    if (i > 0) pages += ' ';
    pages += std::to_string(page_objects_[i]) + " 0 R";
    if (pages.size() >= kContentChunkBytes) {
      Put(pages);
      pages.clear();
    }
  }
  pages += "]/Count " + std::to_string(page_objects_.size()) + ">>\nendobj\n";
  Put(pages);
  BeginObject(kCatalogObject);
  Put("<</Type/Catalog/Pages " + std::to_string(kPagesObject) + " 0 R>>\nendobj\n");
  BeginObject(kInfoObject);
  Put("<</Creator(hpglview)/Producer(hpglview)>>\nendobj\n");
  WriteIndex();
  return !write_failed_ && failure_.empty();
}

// Pages are gathered into object streams of up to kGatheredObjects, written compressed;
// fewer than kFewestGathered are written plain, which is shorter.
void PdfDocument::Gather(int object, std::string dictionary) {
  gathered_.emplace_back(object, std::move(dictionary));
  if (gathered_.size() == kGatheredObjects) WriteGathered();
}

void PdfDocument::WriteGathered() {
  if (gathered_.size() < kFewestGathered) {
    for (const auto& [object, text] : gathered_) {
      BeginObject(object);
      Put(text);
      Put("\nendobj\n");
    }
    gathered_.clear();
    return;
  }
  // The index holds for each its stream's number and its place in it.
  const int stream = NewObject();
  std::string numbers, texts;
  for (std::size_t i = 0; i < gathered_.size(); ++i) {
    const auto& [object, text] = gathered_[i];
    numbers += std::to_string(object) + ' ' + std::to_string(texts.size()) + ' ';
    texts += text;
    texts += '\n';
    offsets_[static_cast<std::size_t>(object)] =
        kGathered | static_cast<std::uint64_t>(stream) << 16 | i;
  }
  const std::string data = numbers + texts;
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    failure_ = "compression failed";
    return;
  }
  packed.resize(size);
  WriteStream(stream, packed,
              "/Type/ObjStm/N " + std::to_string(gathered_.size()) + "/First " +
                  std::to_string(numbers.size()) + "/Filter/FlateDecode");
  gathered_.clear();
}

// The index as a cross-reference stream: per object its type, its offset (or its object
// stream) in as few bytes as the largest needs, and its generation (or its place in that
// stream); each row stored as its difference from the row
// before, which leaves little but zeros to compress.
void PdfDocument::WriteIndex() {
  const int index_object = NewObject();
  const std::uint64_t index = written_;
  offsets_[static_cast<std::size_t>(index_object)] = index;
  // The widest field holds the index's offset, or a free row's next number.
  const std::uint64_t widest = std::max<std::uint64_t>(index, offsets_.size());
  int offset_bytes = 1;
  while (offset_bytes < 8 && (widest >> (8 * offset_bytes)) != 0) ++offset_bytes;
  const std::size_t row_bytes = 1 + static_cast<std::size_t>(offset_bytes) + 2;
  stream_ = std::make_unique<z_stream>();
  if (deflateInit(stream_.get(), Z_DEFAULT_COMPRESSION) != Z_OK) {
    stream_.reset();
    failure_ = "out of memory";
    return;
  }
  std::string rows;
  std::string deflated;
  std::vector<unsigned char> row(row_bytes), before(row_bytes, 0);
  // Numbers given no object (those of a page left out) are free: each free row names the
  // next free number, the last 0.
  std::vector<std::size_t> free_objects;
  for (std::size_t object = 1; object < offsets_.size(); ++object) {
    if (offsets_[object] == 0) free_objects.push_back(object);
  }
  free_objects.push_back(0);
  auto next_free = free_objects.begin();
  for (std::size_t object = 0; object < offsets_.size(); ++object) {
    // Object 0 heads the list of free objects, with the highest generation.
    // A gathered object: its stream's number and its place in it.
    const std::uint64_t entry = offsets_[object];
    const bool gathered = (entry & kGathered) != 0;
    const bool free = object == 0 || entry == 0;
    const std::uint64_t offset = free ? *next_free++ : gathered ? (entry & ~kGathered) >> 16 : entry;
    const unsigned generation = object == 0 ? 0xFFFF : gathered ? entry & 0xFFFF : 0;
    row[0] = free ? 0 : gathered ? 2 : 1;
    for (std::size_t b = 0; b < static_cast<std::size_t>(offset_bytes); ++b) {
      row[1 + b] = static_cast<unsigned char>(offset >> (8 * (row_bytes - 4 - b)));
    }
    row[row_bytes - 2] = static_cast<unsigned char>(generation >> 8);
    row[row_bytes - 1] = static_cast<unsigned char>(generation);
    rows += '\x02';  // the row's filter: up, the difference from the row before
    for (std::size_t i = 0; i < row_bytes; ++i) {
      rows += static_cast<char>(static_cast<unsigned char>(row[i] - before[i]));
    }
    before = row;
    if (rows.size() >= kContentChunkBytes) {
      if (!Deflate(rows, false, &deflated)) return;
      rows.clear();
    }
  }
  if (!Deflate(rows, true, &deflated)) return;
  deflateEnd(stream_.get());
  stream_.reset();
  BeginObject(index_object);
  Put("<</Type/XRef/Size " + std::to_string(offsets_.size()) + "/W[1 " +
      std::to_string(offset_bytes) + " 2]/Root " + std::to_string(kCatalogObject) + " 0 R/Info " +
      std::to_string(kInfoObject) + " 0 R/Filter/FlateDecode/DecodeParms<</Predictor 12/Columns " +
      std::to_string(row_bytes) + ">>/Length " + std::to_string(deflated.size()) + ">>\nstream\n");
  Put(deflated);
  Put("\nendstream\nendobj\nstartxref\n" + std::to_string(index) + "\n%%EOF\n");
}

std::string PdfDocument::Error() const {
  if (write_failed_) return "write error";
  return failure_.empty() ? "unknown error" : failure_;
}

}  // namespace hpglview
