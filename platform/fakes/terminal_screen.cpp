// libvterm screen rendering and a small program runner for end-to-end tests.
#include "platform/fakes/terminal_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform::fake {
namespace {

// Runs a program and shows how its output would look on a terminal. RunProgram starts the child
// with its output and error streams on pipes, drains both, then collects the exit status.
// RenderOnTerminal feeds bytes to a libvterm screen and reads the cells back as lines, with
// AppendUtf8 encoding each code point in one to four bytes. ScratchDirectory provides a temporary
// directory that is removed with its contents when the object ends.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    // For example, 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::vector<std::string> RenderOnTerminal(const std::string& bytes, int rows, int columns) {
  VTerm* vt = vterm_new(rows, columns);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  std::string cooked;
  cooked.reserve(bytes.size() + bytes.size() / 16);
  for (char c : bytes) {
    // A line feed alone moves the cursor down but not back to the first column. A terminal driver
    // normally adds the carriage return; captured output has not been through one.
    if (c == '\n') cooked += '\r';
    cooked += c;
  }
  vterm_input_write(vt, cooked.data(), cooked.size());
  std::vector<std::string> lines;
  for (int row = 0; row < rows; ++row) {
    std::string line;
    for (int column = 0; column < columns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
      // A cell with no character still takes up a column, so it becomes a blank to keep the rest
      // of the line in place.
      if (cell.chars[0] == 0) {
        line += ' ';
      } else {
        // One cell can hold a base character followed by combining marks; a zero ends a shorter
        // list.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
          AppendUtf8(line, cell.chars[i]);
        }
      }
    }
    const std::size_t end = line.find_last_not_of(' ');
    lines.push_back(end == std::string::npos ? std::string() : line.substr(0, end + 1));
  }
  vterm_free(vt);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& directory,
                      const std::map<std::string, std::string>& env) {
  ProgramRun run;
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies made at 1 and 2 below
  // do not carry the flag.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return run;

  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Splits at the first equals sign, so "A=b=c" gives the name A and the value "b=c".
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  // Merging through the map lets a given variable replace the inherited one instead of appearing
  // twice.
  for (const auto& [name, value] : env) variables[name] = value;
  std::vector<std::string> env_strings;
  env_strings.reserve(variables.size());
  for (const auto& [name, value] : variables) {
    std::string entry = name;
    entry += '=';
    entry += value;
    env_strings.push_back(std::move(entry));
  }
  std::vector<char*> envp;
  envp.reserve(env_strings.size() + 1);
  // These pointers lead into env_strings, which must not change or go away before the spawn call.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  argp.reserve(args.size() + 1);
  for (auto& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A program that reads its standard input gets end of file at once instead of waiting.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  // As a shell starts a command: every signal at its default action and none blocked.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int spawned =
      posix_spawnp(&pid, argp[0], &actions, &attributes, argp.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write ends, or the reads below would never see end of file and the
  // loop would not finish.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    run.errors = "cannot start " + argv[0];
    return run;
  }
  // Both pipes are watched together: if one were drained first, a child filling the other would
  // block, and neither side could go on.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // Tests for any event, not just POLLIN, because a closed pipe may report only a hang-up. A
      // descriptor set to -1 is skipped by poll.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      } else {
        (i == 0 ? run.output : run.errors).append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  int status = 0;
  // Waiting comes after the draining, since a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  // Debian's faketime library keeps a shared memory segment and a semaphore for each process
  // it is loaded into, and removes them only when that process exits normally.
  for (const char* name : {"/dev/shm/faketime_shm_", "/dev/shm/sem.faketime_sem_"}) {
    // For a run without faketime these names do not exist and the failed unlink is ignored.
    unlink((name + std::to_string(pid)).c_str());
  }
  // Only one of these two applies: a child ended by a signal has no exit code, so run.exit_code
  // keeps its initial value.
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "e2e-XXXXXX").string();
  // mkdtemp replaces the X characters inside `pattern` itself, so it needs a writable buffer.
  const char* made = mkdtemp(pattern.data());
  path_ = made != nullptr ? made : pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // The overload with an error code reports a failed removal there, so the destructor does not
  // throw for it.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::Write(const std::string& name, const std::string& bytes) const {
  // The temporary stream closes at the end of the statement, so the bytes are written out before a
  // program started next reads them. An existing file is replaced.
  std::ofstream(File(name), std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, just like an empty file; Exists tells a
// missing one apart.
std::string ScratchDirectory::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool ScratchDirectory::Exists(const std::string& name) const {
  return std::filesystem::exists(File(name));
}

}  // namespace platform::fake
