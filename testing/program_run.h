// Runs a built program as a shell would start it, with the input, environment, terminal and
// faults a test chooses: standard output read by the test, closed, broken or full, a file
// size limit, a pseudo-terminal that may hang up, and whatever a preloaded library makes of
// the environment. Everything the program writes is collected until it ends.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace harness {

enum class Output {
  kPipe,        // standard output is read by the test
  kClosed,      // standard output is not open at all
  kBrokenPipe,  // a pipe whose reader has gone
  kFullDevice,  // /dev/full
  kTerminal,    // a pseudo-terminal, as standard input and output
};

struct RunOptions {
  /// The program and its arguments; a program name without a '/' is looked up on the PATH.
  std::vector<std::string> argv;
  /// The working folder ("": the test's own).
  std::string directory;
  /// Variables set on top of the test's own environment.
  std::map<std::string, std::string> env;
  /// Standard input is /dev/null, or the terminal for kTerminal.
  Output output = Output::kPipe;
  /// The largest file the program may write, in bytes (RLIMIT_FSIZE, as `ulimit -f` sets
  /// it), or -1.
  long file_size_limit = -1;
  /// Typed at the terminal before the program starts (kTerminal only).
  std::string typed;
  /// kTerminal: the terminal is the program's controlling terminal (it gets SIGHUP).
  bool controlling_terminal = true;
  /// The terminal hangs up (kTerminal), or the reader of the pipe goes away (kPipe), once the
  /// program has written this many bytes to it. The pipe then holds one page (4096 bytes), so
  /// by then the program has written at most that much more.
  std::size_t hang_up_after = static_cast<std::size_t>(-1);
  /// The program is killed and the run marked as hung after this long.
  int deadline_s = 60;
};

struct RunResult {
  int exit_code = -1;  // -1 when the program did not exit normally
  int signal = 0;      // the signal that ended it
  bool hung = false;   // killed at the deadline
  std::string output;  // standard output (the terminal's bytes for kTerminal)
  std::string errors;  // standard error
  /// kTerminal without hang-up: the terminal's modes after the run equal those before it.
  bool terminal_restored = true;
};

/// Starts the program with every signal at its default action, none blocked and only the
/// three standard descriptors open, in a session of its own, and waits for its end.
RunResult Run(const RunOptions& options);

/// Run with standard output on a pipe read by the test and everything else as it comes.
RunResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                     const std::map<std::string, std::string>& env = {});

/// The signal's name for messages ("SIGINT").
std::string SignalName(int signal);

}  // namespace harness
