// Collects the viewer's strokes and labels as text.
#include "hpglsend/test_support.h"

#include <cstdio>

#include "hpglview/plotter.h"

namespace hpglsend {
namespace {

// Turns each callback into one line, in the order the plotter makes them; coordinates are rounded
// to two decimals.
class TextSink : public hpglview::PlotSink {
 public:
  explicit TextSink(std::vector<std::string>& lines) : lines_(lines) {}
  void OnStroke(const hpglview::Stroke& s) override {
    char line[160];
    std::snprintf(line, sizeof line, "stroke pen %d width %.3f (%.2f,%.2f)-(%.2f,%.2f)", s.pen,
                  s.width_mm, s.from.x, s.from.y, s.to.x, s.to.y);
    lines_.emplace_back(line);
  }
  void OnLabelRun(const hpglview::LabelRun& r) override {
    char line[160];
    std::snprintf(line, sizeof line, "label pen %d at (%.2f,%.2f) angle %.2f size %.3fx%.3f: ",
                  r.pen, r.origin.x, r.origin.y, r.angle_deg, r.width_cm, r.height_cm);
    lines_.emplace_back(std::string(line) + std::string(r.text));
  }
  void OnPageEnd() override {}
  void OnWarning(std::string_view) override {}

 private:
  std::vector<std::string>& lines_;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Matches at the start of `text` only, and text may remain once the pattern is used up. Each
// wildcard tries its possible lengths and leaves the rest of the pattern to a recursive call.
bool MatchesHere(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return true;
  if (pattern[0] == '*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (MatchesHere(text.substr(skip), pattern.substr(1))) return true;
    }
    return false;
  }
  if (pattern[0] == '#') {
    std::size_t digits = 0;
    while (digits < text.size() && IsDigit(text[digits])) ++digits;
    // Longest run first, then shorter ones, so that a digit after '#' can still match: "#5" on
    // "125" fails with three digits taken and matches with two.
    for (std::size_t n = digits; n >= 1; --n) {
      if (MatchesHere(text.substr(n), pattern.substr(1))) return true;
    }
    return false;
  }
  return !text.empty() && text[0] == pattern[0] && MatchesHere(text.substr(1), pattern.substr(1));
}

}  // namespace

// The end of the text is tried as a start too, so an empty pattern or "*" matches even an empty
// text.
bool ContainsPattern(std::string_view text, std::string_view pattern) {
  for (std::size_t start = 0; start <= text.size(); ++start) {
    if (MatchesHere(text.substr(start), pattern)) return true;
  }
  return false;
}

// Only the first marker counts, and a digit must follow it directly: a space or a minus sign there
// gives -1.
long NumberAfter(std::string_view text, std::string_view marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string_view::npos) return -1;
  std::size_t i = at + marker.size();
  if (i >= text.size() || !IsDigit(text[i])) return -1;
  long value = 0;
  // The bound stops the loop before a 64-bit long can overflow: at most 999999999999 comes out,
  // and further digits are ignored.
  for (; i < text.size() && IsDigit(text[i]) && value < 100000000000L; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::vector<std::string> Drawing(std::string_view bytes) {
  std::vector<std::string> lines;
  TextSink sink(lines);
  hpglview::Plotter plotter(sink);
  plotter.Feed(bytes);
  plotter.Finish();
  return lines;
}

}  // namespace hpglsend
