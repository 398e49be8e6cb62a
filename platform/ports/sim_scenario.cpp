// The scenario format of the simulated adapter and its playback.
#include "platform/ports/sim_scenario.h"

#include <charconv>
#include <utility>

#include "platform/machine/clock.h"

namespace platform {
namespace {

constexpr std::uint64_t kMaxTimeMs = 1'000'000'000'000ull;  // about 31 years: plenty

// The '\r' counts as blank so that lines ending in "\r\n" parse like the others; '\n' is absent
// because Feed has already cut the text there.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The fields are views into `line`, so they hold only as long as its storage does.
void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    // Blanks at the end of a line leave `i` equal to `start`, and no empty field is added for
    // them.
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
}

// A whole decimal number without sign, at most `max`.
bool ParseUnsigned(std::string_view text, std::uint64_t max, std::uint64_t& value) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // A number too large for 64 bits, such as 99999999999999999999, makes from_chars report an
  // error. One that fits but exceeds `max` is still stored in `value`, so callers must look at the
  // result first.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value <= max;
}

// Cuts the field at its commas and takes every item, empty ones included: "3,,4" gives "3", "" and
// "4", and the empty one is refused. Success therefore means at least one value, which the
// playback relies on.
bool ParseAxis(std::string_view field, std::vector<std::uint32_t>& values, std::string& why) {
  values.clear();
  std::size_t start = 0;
  while (true) {
    std::size_t comma = field.find(',', start);
    std::string_view item =
        field.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                            : comma - start);
    std::uint64_t passes = 0;
    if (item == "open") {
      values.push_back(AdapterInputs::kOpen);
    } else if (ParseUnsigned(item, 65535, passes)) {
      values.push_back(static_cast<std::uint32_t>(passes));
    } else {
      why = "axis value '" + std::string(item) +
            "' is neither a number of passes from 0 to 65535 nor 'open'";
      return false;
    }
    if (comma == std::string_view::npos) return true;
    // After a comma at the very end, `start` equals the field's size; substr allows that and
    // yields an empty item, so "4," is an error too.
    start = comma + 1;
  }
}

}  // namespace

void Scenario::clear() {
  times_ms_.clear();
  axes_.clear();
  pressed_.clear();
  lists_.clear();
}

// `lists_` is left to grow by itself, since the number of lines does not tell how many list values
// there will be.
void Scenario::reserve(std::size_t lines) {
  times_ms_.reserve(lines);
  axes_.reserve(lines);
  pressed_.reserve(lines);
}

void Scenario::Add(std::uint64_t time_ms,
                   const std::array<std::span<const std::uint32_t>, 4>& axes,
                   std::array<bool, 4> pressed) {
  std::array<std::uint32_t, 4> stored{};
  for (std::size_t n = 0; n < 4; ++n) {
    if (axes[n].size() == 1) {
      stored[n] = axes[n][0];
    } else {
      // With `lists_` empty, the list 4,5 is stored as 0x80000000 and `lists_` becomes 2,4,5; the
      // next list then starts at index 3 and is stored as 0x80000003. The index must be taken
      // before the length is pushed.
      stored[n] = kListMark | static_cast<std::uint32_t>(lists_.size());
      lists_.push_back(static_cast<std::uint32_t>(axes[n].size()));
      lists_.insert(lists_.end(), axes[n].begin(), axes[n].end());
    }
  }
  std::uint8_t bits = 0;
  // Buttons "1010" become bits 0 and 2, the value 5.
  for (std::size_t n = 0; n < 4; ++n) if (pressed[n]) bits = static_cast<std::uint8_t>(bits | (1u << n));
  times_ms_.push_back(time_ms);
  axes_.push_back(stored);
  pressed_.push_back(bits);
}

// The span points into the scenario's own vectors, so a later Add or clear can invalidate it.
std::span<const std::uint32_t> Scenario::Axis(std::size_t line, std::size_t n) const {
  // This must stay a reference: the span of a single value points at the stored element itself,
  // and a local copy would be gone on return.
  const std::uint32_t& stored = axes_[line][n];
  if (!IsList(stored)) return {&stored, 1};
  const std::size_t at = stored & ~kListMark;
  // The length sits at `at`, so the values begin one further on.
  return {lists_.data() + at + 1, lists_[at]};
}

std::array<bool, 4> Scenario::Pressed(std::size_t line) const {
  std::array<bool, 4> pressed{};
  for (std::size_t n = 0; n < 4; ++n) pressed[n] = ((unsigned{pressed_[line]} >> n) & 1u) != 0;
  return pressed;
}

std::string Scenario::FormatLine(std::uint64_t time_ms,
                                 const std::array<std::span<const std::uint32_t>, 4>& axes,
                                 std::array<bool, 4> pressed) {
  std::string text = std::to_string(time_ms);
  for (const std::span<const std::uint32_t>& values : axes) {
    text += ' ';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) text += ',';
      // Written as the word that ParseAxis turns back into kOpen, so the text can be read again.
      text += values[i] == AdapterInputs::kOpen ? "open" : std::to_string(values[i]);
    }
  }
  text += ' ';
  for (bool down : pressed) text += down ? '1' : '0';
  text += '\n';
  return text;
}

std::string Scenario::Format() const {
  std::string text;
  for (std::size_t line = 0; line < size(); ++line) {
    text += FormatLine(TimeMs(line), {Axis(line, 0), Axis(line, 1), Axis(line, 2), Axis(line, 3)},
                       Pressed(line));
  }
  return text;
}

// The scenario is emptied here and filled through the reference, so it must outlive the parser,
// and its old lines are lost even if parsing then fails.
ScenarioParser::ScenarioParser(Scenario& scenario) : scenario_(scenario) { scenario_.clear(); }

// Lines that lie whole within a piece are parsed in place; only a line cut by the end of a piece
// is copied to `partial_`. Fed "0 1 2" and then " 3 4 0000\n", it joins both before parsing. Lines
// accepted before a bad one stay in the scenario.
bool ScenarioParser::Feed(std::string_view text, std::string& error) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      partial_.append(text);
      return true;
    }
    bool ok = false;
    if (partial_.empty()) {
      ok = Line(text.substr(0, end), error);
    } else {
      partial_.append(text.substr(0, end));
      ok = Line(partial_, error);
      // Cleared only after Line returns, because the fields being parsed are views into this
      // string.
      partial_.clear();
    }
    if (!ok) return false;
    text.remove_prefix(end + 1);
  }
  return true;
}

bool ScenarioParser::Finish(std::string& error) {
  if (!partial_.empty()) {
    if (!Line(partial_, error)) return false;
    partial_.clear();
  }
  if (!scenario_.empty()) return true;
  error = "line " + std::to_string(line_number_) +
          ": the scenario has no line TIME A1 A2 A3 A4 BUTTONS";
  return false;
}

bool ScenarioParser::Line(std::string_view line, std::string& error) {
  // Counted before blank lines and comments are skipped, so that the number in an error matches
  // the file.
  ++line_number_;
  std::size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  if (first == line.size() || line[first] == '#') return true;
  std::string why;
  std::uint64_t time_ms = 0;
  std::array<bool, 4> pressed{};
  if (!Parse(line, time_ms, pressed, why)) {
    error = "line " + std::to_string(line_number_) + ": " + why;
    return false;
  }
  // Equal times are accepted. Playback moves on to the last line whose time has come, so the later
  // of two such lines is the one that takes effect.
  if (!scenario_.empty() && time_ms < scenario_.TimeMs(scenario_.size() - 1)) {
    error = "line " + std::to_string(line_number_) + ": TIME " + std::to_string(time_ms) +
            " is earlier than the line before";
    return false;
  }
  // Add copies the values, which lets the next line reuse the `axes_` buffers.
  scenario_.Add(time_ms, {axes_[0], axes_[1], axes_[2], axes_[3]}, pressed);
  return true;
}

bool ScenarioParser::Parse(std::string_view line, std::uint64_t& time_ms, std::array<bool, 4>& pressed,
                           std::string& why) {
  SplitFields(line, fields_);
  if (fields_.size() != 6) {
    why = "expected 6 fields (TIME A1 A2 A3 A4 BUTTONS), found " +
          std::to_string(fields_.size());
    return false;
  }
  if (!ParseUnsigned(fields_[0], kMaxTimeMs, time_ms)) {
    why = "TIME '" + std::string(fields_[0]) + "' is not a number of milliseconds";
    return false;
  }
  for (std::size_t n = 0; n < 4; ++n) {
    if (!ParseAxis(fields_[n + 1], axes_[n], why)) return false;
  }
  std::string_view buttons = fields_[5];
  bool ok = buttons.size() == 4;
  // Stops at the first bad character, perhaps with some buttons already set; Line drops them when
  // the parse fails.
  for (std::size_t n = 0; ok && n < 4; ++n) {
    ok = buttons[n] == '0' || buttons[n] == '1';
    if (ok) pressed[n] = buttons[n] == '1';
  }
  if (!ok) {
    why = "BUTTONS '" + std::string(buttons) + "' must be four characters 0 or 1";
    return false;
  }
  return true;
}

bool ParseScenario(std::string_view text, Scenario& scenario, std::string& error) {
  ScenarioParser parser(scenario);
  return parser.Feed(text, error) && parser.Finish(error);
}

ScenarioInputs::ScenarioInputs(Scenario scenario) : scenario_(std::move(scenario)) {}

void ScenarioInputs::Begin() {
  begun_ = true;
  start_ms_ = Clock().NowMs();
}

// Each call stands for one port write: it finds the line in force, decides whether the lists start
// again, and then takes one value per axis. It changes the playback position, so calling it twice
// for one write would put the lists out of step.
AdapterInputs::State ScenarioInputs::AtWrite() {
  if (!begun_) Begin();
  const std::uint64_t now_ms = Clock().NowMs() - start_ms_;
  // SIZE_MAX stands for "before the first line", so the search then starts at 0. Otherwise it goes
  // on from the line in force and never looks back, which keeps long scenarios cheap to play.
  std::size_t line = current_;
  // The lines are in time order: move on to the last one whose TIME has come.
  std::size_t next = current_ == SIZE_MAX ? 0 : current_ + 1;
  while (next < scenario_.size() && scenario_.TimeMs(next) <= now_ms) {
    line = next++;
  }
  // The pause is measured from the previous write, not from the start of the burst: after writes
  // at 0 and 49 ms, one at 99 ms starts the lists again, while writes 49 ms apart never do so by
  // themselves.
  if (line != current_ || now_ms - last_write_ms_ >= kBurstPauseMs) writes_in_line_ = 0;
  current_ = line;
  last_write_ms_ = now_ms;

  State state;
  if (current_ == SIZE_MAX) return state;  // nothing connected yet
  for (std::size_t n = 0; n < 4; ++n) {
    const std::span<const std::uint32_t> values = scenario_.Axis(current_, n);
    // One counter serves all four axes, and each list wraps at its own length: writes 0 to 4 take
    // 1,2,3,1,2 from the list 1,2,3 but 7,8,7,8,7 from 7,8. An empty list would divide by zero
    // here.
    state.timer_reads[n] = values[writes_in_line_ % values.size()];
  }
  state.pressed = scenario_.Pressed(current_);
  ++writes_in_line_;
  return state;
}

}  // namespace platform
