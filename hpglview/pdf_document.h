// A PDF document written page by page to an open file, each page at true size. A page's
// drawing goes into its compressed content stream as it arrives, so memory does not grow
// with the page; only the file's index (a number per object) grows with the pages.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hpglview/label_text.h"
#include "hpglview/page_drawing.h"
#include "hpglview/page_layout.h"

struct z_stream_s;

namespace hpglview {

class GlyphSource;

class PdfDocument {
 public:
  PdfDocument(std::FILE* out, Charset charset);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  /// Starts a page of the view's size and gives what draws on it; null when the document
  /// can no longer be written (see Error).
  PagePainter* BeginPage(const PageView& view);
  /// Ends the page begun last; false when the document can no longer be written.
  bool EndPage();
  /// Leaves the page begun last out: the file is cut back to where it began, so the document
  /// holds the pages ended before it. False when the file cannot be cut back.
  bool DropPage();
  /// The bytes written so far, with those held for the page being drawn.
  std::uint64_t BytesOut() const;
  /// Completes the document; false when any of it failed to reach the file.
  bool Finish();
  int PageCount() const { return static_cast<int>(page_objects_.size()); }
  /// What went wrong, for the message.
  std::string Error() const;

 private:
  class Page;
  // A label font: up to 256 glyphs, one byte of label text each.
  struct Font {
    int object = 0;
    std::vector<std::string> characters;  // by code, as UTF-8
  };
  struct Glyph {
    int font = 0;  // -1: the font has no glyph for the character
    int code = 0;
    double advance = 0;  // in glyph space
  };

  int NewObject();
  void BeginObject(int object);
  void Put(std::string_view bytes);
  // Compresses into the file, or with `held` onto its end.
  bool Deflate(std::string_view bytes, bool last, std::string* held = nullptr);
  void Content(std::string& ops, bool last);
  void EndContent(std::string& ops);
  int BeginForm(std::string& ops, const Rect& box);
  void EndForm(std::string& ops);
  std::optional<Glyph> GlyphOf(std::string_view character);
  int OpacityState(double opacity);
  int ChordForm(double step_deg, int count);
  int HatchPattern(const Hatching& hatching, const std::array<double, 6>& base);
  using HatchKey = std::pair<Colour, std::array<double, 12>>;
  struct PatternText {
    std::string dictionary, content;
  };
  static PatternText HatchPatternText(const HatchKey& key);
  void WriteFont(const Font& font);
  void ForgetForms();
  void WriteStream(int object, std::string_view data, std::string_view dictionary = {});
  void WriteIndex();
  void Gather(int object, std::string dictionary);
  void WriteGathered();

  std::FILE* out_;
  Charset charset_;
  std::uint64_t written_ = 0;
  bool write_failed_ = false;
  std::string failure_;  // what else went wrong
  std::vector<std::uint64_t> offsets_{0};  // by object number; object 0 is none
  std::vector<int> page_objects_;
  std::unique_ptr<Page> page_;
  // Where the page being drawn began in the file.
  std::uint64_t page_start_ = 0;
  bool setup_object_new_ = false;  // the shared setup was written for this page
  std::unique_ptr<z_stream_s> stream_;  // the page's content, compressed
  std::vector<char> deflated_;
  int content_object_ = 0;
  int length_object_ = 0;
  bool streaming_ = false;  // the page's content went to the file before its end
  // The page's content may come in pieces, between the forms it keeps to draw again (a
  // polygon drawn again unchanged): the pieces before the one being written, the forms, the
  // entries of the form being written, and the resources its forms share with it.
  std::vector<int> page_contents_;
  std::vector<int> page_forms_;
  std::string form_entries_;
  int resources_object_ = 0;
  std::uint64_t stream_length_ = 0;
  std::string last_setup_;  // the setup of the page before
  int setup_object_ = 0;    // the stream of that setup, once a second page shares it
  std::string first_media_box_;
  // The objects gathered for the next object stream, by number, and their texts.
  std::vector<std::pair<int, std::string>> gathered_;
  static constexpr std::size_t kGatheredObjects = 100;
  static constexpr std::size_t kFewestGathered = 4;
  // An index entry of a gathered object: this bit, its stream's number << 16, its place.
  static constexpr std::uint64_t kGathered = std::uint64_t{1} << 63;
  std::unique_ptr<GlyphSource> glyphs_;
  std::vector<Font> fonts_;
  std::map<std::string, Glyph, std::less<>> glyph_of_;  // by the character's UTF-8
  std::set<int> page_fonts_;  // used on the page being written
  std::map<int, int> opacity_states_;  // graphics state objects by opacity in thousandths
  std::set<int> page_opacities_;  // used on the page being written
  // The shapes of chords the page has drawn, each with its form's object once it has one,
  // and the forms' contents, compressed, written when the page ends.
  std::map<std::pair<double, int>, int> chord_forms_;
  std::vector<std::pair<int, std::string>> forms_;
  std::size_t form_bytes_ = 0;         // before compression
  std::uint64_t packed_form_bytes_ = 0;  // as they are held
  // Tiling patterns of hatch lines, shared by the pages: their objects by colour and by width,
  // step, angle, origin, whether crossed, and the matrix of the space they are drawn in; those
  // first used on the page being written (written when it ends), and those the page uses.
  std::map<HatchKey, int> hatch_patterns_;
  std::vector<std::pair<int, HatchKey>> new_patterns_;
  std::uint64_t new_pattern_bytes_ = 0;  // as they will be written
  std::set<int> page_patterns_;
  static constexpr int kPagesObject = 1;
};

}  // namespace hpglview
