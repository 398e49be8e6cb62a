// Page counting and the state replay for a resumed plot.
#include "hpglsend/plot_state.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string_view>

namespace hpglsend {
namespace {

// Instructions that ResumeState keeps in its tail because they can move the pen. PA, PU and PD
// with coordinates, in absolute mode, restart the tail; the others are appended to it.
constexpr std::string_view kPenMoves[] = {"PA", "PR", "PU", "PD", "CI", "AA", "AR", "AT", "RT",
                                          "EA", "ER", "RA", "RR", "EW", "WG", "LB", "CP", "PB",
                                          "UC", "PE", "BR", "BZ", "PM", "EP", "FP", "XT", "YT"};
// Not sent again: page and paper movement, pauses, digitizing, display texts, comments.
constexpr std::string_view kNotRepeated[] = {"PG", "AF", "AH", "FR", "NR", "DC", "DP",
                                             "WD", "CO", "BF"};
// These mark the page as drawn whatever the pen state. PA, PR and PD are absent because
// PageCounter judges them by pen state and coordinates.
constexpr std::string_view kDrawing[] = {"CI", "EA", "ER", "RA", "RR", "EW", "WG", "LB",
                                         "AA", "AR", "AT", "RT", "PE", "PB", "UC", "XT", "YT"};

bool IsOneOf(const Instruction& instruction, std::span<const std::string_view> names) {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view name) { return instruction.Is(name); });
}

// The numbers among the parameters, in order.
std::vector<double> Numbers(std::string_view text) {
  // A sign or point starts a number and a later sign starts the next one, so "10-20,.5" gives 10,
  // -20 and 0.5. Exponents are not recognised: "1e5" gives 1 and 5. Text without digits, signs or
  // points gives an empty list.
  std::vector<double> numbers;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
      std::size_t end = i + 1;
      while (end < text.size() &&
             ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) {
        ++end;
      }
      const std::string number(text.substr(i, end - i));
      numbers.push_back(std::strtod(number.c_str(), nullptr));
      i = end;
    } else {
      ++i;
    }
  }
  return numbers;
}

std::string Name(const Instruction& instruction) {
  return std::string(instruction.name.data(), instruction.name.size());
}

}  // namespace

// PG and IN count a page only if something was drawn since the last one, so PG;PG; after a drawing
// adds one page. PG leaves pen_down_ alone, so a PA with coordinates right after it can already
// mark the new page; IN lifts the pen.
bool PageCounter::Apply(const Instruction& instruction) {
  if (instruction.kind != InstructionKind::kHpgl) return false;
  bool new_page = false;
  if (instruction.Is("PG")) {
    new_page = page_has_drawing_;
    page_has_drawing_ = false;
  } else if (instruction.Is("IN")) {
    new_page = page_has_drawing_;
    page_has_drawing_ = false;
    pen_down_ = false;
  } else if (instruction.Is("PD")) {
    pen_down_ = true;
    // PD alone only lowers the pen. The page counts as drawn once coordinates come with it, or
    // with a later PA or PR while the pen is down.
    if (!Numbers(instruction.Parameters()).empty()) page_has_drawing_ = true;
  } else if (instruction.Is("PU")) {
    pen_down_ = false;
  } else if (instruction.Is("PA") || instruction.Is("PR")) {
    if (pen_down_ && !Numbers(instruction.Parameters()).empty()) page_has_drawing_ = true;
  } else if (IsOneOf(instruction, kDrawing)) {
    page_has_drawing_ = true;
  }
  if (new_page) ++page_;
  return new_page;
}

// Keeps one entry per key, placed at the end, so that replaying the list repeats the settings in
// the order they were last given.
void ResumeState::Set(std::vector<Setting>& settings, std::string key, const std::string& text) {
  std::erase_if(settings, [&](const Setting& s) { return s.key == key; });
  settings.push_back({std::move(key), text});
}

// The key decides which earlier setting is replaced. "PW.5,2;" is stored under "PW2" and leaves
// "PW1" in place, while "PW.7;" is stored under plain "PW".
void ResumeState::SetPlotSetting(const Instruction& instruction) {
  std::string key = Name(instruction);
  const std::vector<double> numbers = Numbers(instruction.Parameters());
  if (instruction.Is("PW") || instruction.Is("PC")) {
    // Per pen when a pen is named (PW width,pen; PC pen,...); for all pens otherwise.
    const std::size_t pen_index = instruction.Is("PW") ? 1 : 0;
    if (numbers.size() > pen_index) {
      key += std::to_string(static_cast<long>(numbers[pen_index]));
    } else {
      // A width or colour for all pens overrides the per-pen ones, so every entry whose key starts
      // with this name goes. A per-pen entry given later is appended after it and still wins on
      // replay.
      std::erase_if(settings_, [&](const Setting& s) { return s.key.starts_with(key); });
    }
  } else if (instruction.Is("SR")) {
    key = "SI";  // absolute and relative character size replace each other
  } else if (instruction.Is("DR")) {
    key = "DI";
  }
  Set(settings_, std::move(key), instruction.text);
}

// An absolute position makes the earlier moves irrelevant to where the pen stands, so the tail
// restarts here. The settings are copied because the replay must reach this position with those in
// force now, not with later ones.
void ResumeState::Anchor(const Instruction& instruction) {
  anchor_settings_ = settings_;
  tail_ = instruction.text;
}

// Queries are left out because replaying one would make the plotter answer again.
void ResumeState::Apply(const Instruction& instruction) {
  if (instruction.expects_answer || instruction.kind == InstructionKind::kNone) return;
  if (instruction.kind == InstructionKind::kDeviceControl) {
    // The name of a device-control sequence is '.' and its command letter, as in ".@", so the
    // letter is at index 1.
    const char command = instruction.name[1];
    if (command == 'R') {
      device_.clear();  // the handshake settings back to their defaults
    } else if (command == '(' || command == 'Y' || command == ')' || command == 'Z') {
      // The on and off commands share one key, so only the latest of them is replayed.
      Set(device_, ".on", instruction.text);
    } else if (command != 'K' && command != 'J') {
      Set(device_, Name(instruction), instruction.text);
    }
    return;
  }
  if (instruction.kind == InstructionKind::kEscape) {
    // The whole text is the key: an identical escape is kept once, at its latest place, and
    // different ones are all kept.
    Set(device_, instruction.text, instruction.text);
    return;
  }
  // Everything before IN is dropped since the preamble sends its own. The device settings and the
  // pen number are kept.
  if (instruction.Is("IN")) {
    settings_.clear();
    anchor_settings_.clear();
    tail_.clear();
    pen_down_ = false;
    absolute_ = true;
    return;
  }
  // SP never enters the tail, because the tail is replayed without a pen and the preamble selects
  // the real one afterwards. SP without a number counts as pen 0.
  if (instruction.Is("SP")) {
    const std::vector<double> numbers = Numbers(instruction.Parameters());
    pen_ = numbers.empty() ? 0 : static_cast<int>(numbers[0]);
    return;
  }
  if (IsOneOf(instruction, kNotRepeated)) return;
  if (IsOneOf(instruction, kPenMoves)) {
    const bool has_numbers = !Numbers(instruction.Parameters()).empty();
    // The mode is updated before the anchor test, so "PA5,5;" after PR anchors at once. For
    // "PA0,0;PR5,5;PA9,9;" the tail is "PA0,0;", then "PA0,0;PR5,5;", then just "PA9,9;".
    if (instruction.Is("PA")) absolute_ = true;
    if (instruction.Is("PR")) absolute_ = false;
    if (instruction.Is("PD")) pen_down_ = true;
    if (instruction.Is("PU")) pen_down_ = false;
    const bool positions = instruction.Is("PA") || instruction.Is("PU") || instruction.Is("PD");
    if (positions && has_numbers && absolute_) {
      Anchor(instruction);
    } else {
      tail_ += instruction.text;
    }
    return;
  }
  // A setting is recorded twice: in the list, for the next anchor to copy, and in the tail, so
  // that it takes effect between the same moves as in the plot.
  SetPlotSetting(instruction);
  tail_ += instruction.text;
}

std::string ResumeState::Preamble() const {
  std::string preamble;
  for (const Setting& s : device_) preamble += s.text;
  preamble += "IN;";
  for (const Setting& s : anchor_settings_) preamble += s.text;
  if (!tail_.empty()) {
    // Without a pen the carriage moves as the plot moved it, and draws nothing.
    preamble += "SP0;";
    preamble += tail_;
  }
  // The pen is lifted before the real one is selected, and goes down last, at the place reached.
  // With no SP seen, pen 1 is chosen; an explicit pen 0 stays 0.
  preamble += "PU;SP";
  preamble += std::to_string(pen_ < 0 ? 1 : pen_);
  preamble += ';';
  if (pen_down_) preamble += "PD;";
  return preamble;
}

}  // namespace hpglsend
