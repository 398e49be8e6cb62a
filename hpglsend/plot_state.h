// What the sender knows of the plotter's state from the instructions it has passed: the page
// being drawn, and for a resumed plot (--from) the instructions that put the plotter where an
// uninterrupted run would have left it.
#pragma once

#include <string>
#include <vector>

#include "hpglsend/instruction_splitter.h"

namespace hpglsend {

/// Counts pages as the viewer shows them: a page ends at PG, and at IN once it holds a
/// drawing.
class PageCounter {
 public:
  /// Takes the next instruction; true when it begins a new page.
  bool Apply(const Instruction& instruction);
  int Page() const { return page_; }

 private:
  int page_ = 1;
  bool page_has_drawing_ = false;
  bool pen_down_ = false;
};

/// Follows the plot up to the instruction where sending resumes.
///
/// The preamble it builds: the device-control settings, IN, the settings in force at the
/// last absolute pen position, then with no pen in the holder (SP0) the instructions from
/// that position on, so that the pen reaches the place the plot had reached, and last the
/// pen in use and its up or down state.
class ResumeState {
 public:
  void Apply(const Instruction& instruction);
  /// The bytes to send before the instruction where sending resumes.
  std::string Preamble() const;

 private:
  struct Setting {
    std::string key;
    std::string text;
  };
  static void Set(std::vector<Setting>& settings, std::string key, const std::string& text);
  void SetPlotSetting(const Instruction& instruction);
  void Anchor(const Instruction& instruction);

  std::vector<Setting> device_;           // ESC . configuration and other escape sequences
  std::vector<Setting> settings_;         // in force now
  std::vector<Setting> anchor_settings_;  // in force at the last absolute position
  std::string tail_;                      // what came after that position
  int pen_ = -1;                          // -1: no SP seen
  bool pen_down_ = false;
  bool absolute_ = true;
};

}  // namespace hpglsend
