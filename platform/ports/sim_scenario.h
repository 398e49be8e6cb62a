// Scenario files of the simulated adapter ("sim:FILE"): what the four axes and four buttons
// do over time, and the adapter inputs that play one back.
//
// Each line that is not empty and not a comment (first non-blank character '#') reads
//   TIME A1 A2 A3 A4 BUTTONS
// TIME is in milliseconds since the program started; the line holds from then until the
// next line's TIME. Each A is a timer length in polling passes (0 to 65535), or "open"
// (nothing connected), or several of these joined by commas, taken in turn at every write
// to the port from the moment the line comes into force, starting again after the last.
// BUTTONS is four characters '0' (released) or '1' (pressed), the n-th for button n.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ports/simulated_game_port.h"

namespace platform {

struct ScenarioLine {
  std::uint64_t time_ms = 0;
  /// Per axis, the timer lengths it takes in turn (AdapterInputs::kOpen for "open").
  std::vector<std::uint32_t> axes[4];
  std::array<bool, 4> pressed{};
};

struct Scenario {
  std::vector<ScenarioLine> lines;  // in order of time
};

/// Parses a scenario file's text. On failure returns false and sets `error` to a message
/// that starts with the line number ("line 3: ...").
bool ParseScenario(std::string_view text, Scenario& scenario, std::string& error);

/// Reads and parses the scenario file `path`. On failure `error` names the file and the
/// reason (the system's text when it cannot be read).
bool LoadScenario(const std::string& path, Scenario& scenario, std::string& error);

/// Plays a scenario back on the installed clock's time, counted from Begin (or from the
/// first write, when Begin was not called). Before the first line's TIME nothing is
/// connected.
class ScenarioInputs : public AdapterInputs {
 public:
  explicit ScenarioInputs(Scenario scenario);
  void Begin() override;
  State AtWrite() override;

 private:
  Scenario scenario_;
  bool begun_ = false;
  std::uint64_t start_ms_ = 0;
  std::size_t current_ = SIZE_MAX;  // index of the line in force, SIZE_MAX before the first
  std::uint64_t writes_in_line_ = 0;
};

}  // namespace platform
