// For end-to-end tests: a real terminal emulator (libvterm) that shows a program's output as
// a terminal would, and a runner that starts a built program and collects what it wrote.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace platform::fake {

/// The screen a terminal of `rows` x `columns` shows after receiving `bytes` (UTF-8 with
/// escape sequences). "\n" is taken as the terminal driver passes it on: CR LF. Rows are
/// UTF-8, trailing blanks removed; trailing empty rows are dropped.
std::vector<std::string> RenderOnTerminal(const std::string& bytes, int rows = 60,
                                          int columns = 80);

struct ProgramRun {
  int exit_code = -1;  // -1 when the program did not exit normally
  int signal = 0;      // the signal that ended it, if one did
  std::string output;  // standard output
  std::string errors;  // standard error
};

/// Runs `argv` in `directory` with the environment extended by `env`, standard input from
/// /dev/null, and waits for it.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& directory,
                      const std::map<std::string, std::string>& env = {});

/// A fresh scratch directory under the system's temporary directory; removed by the object.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace platform::fake
