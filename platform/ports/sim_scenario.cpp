// The scenario format of the simulated adapter and its playback.
#include "platform/ports/sim_scenario.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/machine/clock.h"

namespace platform {
namespace {

constexpr std::uint64_t kMaxTimeMs = 1'000'000'000'000ull;  // about 31 years: plenty

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// A whole decimal number without sign, at most `max`.
bool ParseUnsigned(std::string_view text, std::uint64_t max, std::uint64_t& value) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value <= max;
}

bool ParseAxis(std::string_view field, std::vector<std::uint32_t>& values, std::string& why) {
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
    start = comma + 1;
  }
}

bool ParseLine(std::string_view line, ScenarioLine& parsed, std::string& why) {
  std::vector<std::string_view> fields = SplitFields(line);
  if (fields.size() != 6) {
    why = "expected 6 fields (TIME A1 A2 A3 A4 BUTTONS), found " + std::to_string(fields.size());
    return false;
  }
  if (!ParseUnsigned(fields[0], kMaxTimeMs, parsed.time_ms)) {
    why = "TIME '" + std::string(fields[0]) + "' is not a number of milliseconds";
    return false;
  }
  for (std::size_t n = 0; n < 4; ++n) {
    if (!ParseAxis(fields[n + 1], parsed.axes[n], why)) return false;
  }
  std::string_view buttons = fields[5];
  bool ok = buttons.size() == 4;
  for (std::size_t n = 0; ok && n < 4; ++n) {
    ok = buttons[n] == '0' || buttons[n] == '1';
    if (ok) parsed.pressed[n] = buttons[n] == '1';
  }
  if (!ok) {
    why = "BUTTONS '" + std::string(buttons) + "' must be four characters 0 or 1";
    return false;
  }
  return true;
}

}  // namespace

bool ParseScenario(std::string_view text, Scenario& scenario, std::string& error) {
  scenario.lines.clear();
  std::size_t line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;

    std::size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first == line.size() || line[first] == '#') continue;

    ScenarioLine parsed;
    std::string why;
    if (!ParseLine(line, parsed, why)) {
      error = "line " + std::to_string(line_number) + ": " + why;
      return false;
    }
    if (!scenario.lines.empty() && parsed.time_ms < scenario.lines.back().time_ms) {
      error = "line " + std::to_string(line_number) + ": TIME " +
              std::to_string(parsed.time_ms) + " is earlier than the line before";
      return false;
    }
    scenario.lines.push_back(std::move(parsed));
  }
  if (scenario.lines.empty()) {
    error = "line " + std::to_string(line_number) + ": the scenario has no line TIME A1 A2 A3 A4 BUTTONS";
    return false;
  }
  return true;
}

bool LoadScenario(const std::string& path, Scenario& scenario, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // A scenario is a few lines; a cap keeps a device or a huge file from stalling the start.
  constexpr std::size_t kMaxBytes = 16u << 20;
  std::string text;
  char buffer[65536];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxBytes) {
      error = path + ": larger than 16 MiB, not a scenario";
      return false;
    }
  }
  if (file.bad()) {
    error = path + ": cannot be read";
    return false;
  }
  if (!ParseScenario(text, scenario, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

ScenarioInputs::ScenarioInputs(Scenario scenario) : scenario_(std::move(scenario)) {}

void ScenarioInputs::Begin() {
  begun_ = true;
  start_ms_ = Clock().NowMs();
}

AdapterInputs::State ScenarioInputs::AtWrite() {
  if (!begun_) Begin();
  const std::uint64_t now_ms = Clock().NowMs() - start_ms_;
  std::size_t line = current_;
  // The lines are in time order: move on to the last one whose TIME has come.
  std::size_t next = current_ == SIZE_MAX ? 0 : current_ + 1;
  while (next < scenario_.lines.size() && scenario_.lines[next].time_ms <= now_ms) {
    line = next++;
  }
  if (line != current_) {
    current_ = line;
    writes_in_line_ = 0;
  }

  State state;
  if (current_ == SIZE_MAX) return state;  // nothing connected yet
  const ScenarioLine& in_force = scenario_.lines[current_];
  for (std::size_t n = 0; n < 4; ++n) {
    const auto& values = in_force.axes[n];
    state.timer_reads[n] = values[writes_in_line_ % values.size()];
  }
  state.pressed = in_force.pressed;
  ++writes_in_line_;
  return state;
}

}  // namespace platform
