// Scenario files of the simulated adapter ("sim:FILE"): what the four axes and four buttons
// do over time, and the adapter inputs that play one back.
//
// Each line that is not empty and not a comment (first non-blank character '#') reads
//   TIME A1 A2 A3 A4 BUTTONS
// TIME is in milliseconds since the program started; the line holds from then until the
// next line's TIME. Each A is a timer length in polling passes (0 to 65535), or "open"
// (nothing connected), or several of these joined by commas, taken in turn at every write
// to the port from the moment the line comes into force, starting again after the last and
// at the first write of each burst (after a pause of kBurstPauseMs or more in the writes).
// BUTTONS is four characters '0' (released) or '1' (pressed), the n-th for button n.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ports/simulated_game_port.h"

namespace platform {

/// The port writes between two pauses of at least this long form one burst: one refresh of
/// the monitor, all its axis and button readings. A comma list starts again with each burst,
/// so a replay meets every burst's writes with the list as recorded, however late the burst
/// came.
inline constexpr std::uint64_t kBurstPauseMs = 50;

/// The lines of a scenario, kept compactly: a scenario of a million lines takes about as
/// much memory as its file. Lines are numbered from 0 in order of time.
class Scenario {
 public:
  std::size_t size() const { return times_ms_.size(); }
  bool empty() const { return times_ms_.empty(); }
  void clear();
  void reserve(std::size_t lines);

  /// Appends a line: from `time_ms` on, axis n takes the values `axes[n]` in turn (each one a
  /// timer length from 0 to 65535, or AdapterInputs::kOpen; at least one value per axis).
  void Add(std::uint64_t time_ms, const std::array<std::span<const std::uint32_t>, 4>& axes,
           std::array<bool, 4> pressed);

  std::uint64_t TimeMs(std::size_t line) const { return times_ms_[line]; }
  /// The values that axis `n` (0 to 3) takes in turn while `line` is in force.
  std::span<const std::uint32_t> Axis(std::size_t line, std::size_t n) const;
  std::array<bool, 4> Pressed(std::size_t line) const;

  /// The scenario's text: one line per line, in the form ParseScenario reads.
  std::string Format() const;
  /// One line of that text, with its line end.
  static std::string FormatLine(std::uint64_t time_ms,
                                const std::array<std::span<const std::uint32_t>, 4>& axes,
                                std::array<bool, 4> pressed);

 private:
  // An axis holds one value itself; a list is kListMark plus the index in `lists_` of its
  // length, which its values follow.
  static constexpr std::uint32_t kListMark = 0x80000000u;
  static bool IsList(std::uint32_t stored) {
    return stored != AdapterInputs::kOpen && (stored & kListMark) != 0;
  }

  std::vector<std::uint64_t> times_ms_;
  std::vector<std::array<std::uint32_t, 4>> axes_;
  std::vector<std::uint8_t> pressed_;  // bit n for button n + 1
  std::vector<std::uint32_t> lists_;
};

/// Reads a scenario's text in pieces of any size (the blocks of a file), line by line, into
/// `scenario`, which it empties first; the text is never held whole. Errors start with the
/// line number ("line 3: ...").
class ScenarioParser {
 public:
  /// The shortest line that holds a scenario line ("0 0 0 0 0 0000" and its line end).
  static constexpr std::size_t kShortestLine = 15;

  explicit ScenarioParser(Scenario& scenario);
  /// The next piece of the text. False at the first bad line.
  bool Feed(std::string_view text, std::string& error);
  /// The end of the text: a last line without a line end, and the check that there was a
  /// line at all.
  bool Finish(std::string& error);

 private:
  bool Line(std::string_view line, std::string& error);
  bool Parse(std::string_view line, std::uint64_t& time_ms, std::array<bool, 4>& pressed,
             std::string& why);

  Scenario& scenario_;
  std::size_t line_number_ = 0;
  std::string partial_;  // the start of a line that a piece cut
  std::vector<std::string_view> fields_;
  std::array<std::vector<std::uint32_t>, 4> axes_;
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
  std::uint64_t writes_in_line_ = 0;  // in the line's current burst
  std::uint64_t last_write_ms_ = 0;
};

}  // namespace platform
