// The program runner: fork, set up the fault, exec, and collect everything until the end.
#include "testing/program_run.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace harness {
namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
};

Pipe MakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  return {fds[0], fds[1]};
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Reads what is there, up to `limit` bytes in all; false at the end of the stream (or a
// hung-up terminal).
bool Drain(int fd, std::string& into, std::size_t limit = static_cast<std::size_t>(-1)) {
  char buffer[4096];
  while (into.size() < limit) {
    const ssize_t got = read(fd, buffer, std::min(sizeof buffer, limit - into.size()));
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && errno == EAGAIN;  // false at the end of the stream
  }
  return true;
}

// The program starts as a shell starts a command: every signal at its default action, none
// blocked, only the three standard descriptors open, and the test's own limits but for a
// file size limit (`ulimit -f`). It gets a session of its own, without a controlling
// terminal unless the run's terminal is made one here.
[[noreturn]] void ExecChild(const RunOptions& options,
                            const std::map<std::string, std::string>& env, int output_fd,
                            int errors_fd, int input_fd, bool terminal) {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    sigaction(signal_number, &default_action, nullptr);  // fails harmlessly where it may not
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  setsid();
  if (terminal && options.controlling_terminal) {
    ioctl(input_fd, TIOCSCTTY, 0);
  }
  dup2(input_fd, STDIN_FILENO);
  if (output_fd >= 0) {
    dup2(output_fd, STDOUT_FILENO);
  } else {
    close(STDOUT_FILENO);
  }
  dup2(errors_fd, STDERR_FILENO);
  close_range(3, ~0U, 0);
  if (options.file_size_limit >= 0) {
    // As `ulimit -f` sets it: SIGXFSZ stays at its default, the program deals with it.
    const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                       static_cast<rlim_t>(options.file_size_limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> argv;
  for (const std::string& argument : options.argv) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Debian's faketime library keeps its state in a semaphore and a shared memory segment named
// after the process it is first loaded into, and tells the processes started from it through
// FAKETIME_SHARED. It removes them only when that process ends normally, and where it finds
// the names taken (left by an earlier process of the same number) it makes nothing, so the
// next process tries again, under a file size limit perhaps. A run under the library gets a
// pair of its own instead, made before the start and removed after the end.
class FaketimeState {
 public:
  explicit FaketimeState(const std::map<std::string, std::string>& env) {
    const auto preload = env.find("LD_PRELOAD");
    if (preload == env.end() || preload->second.find("faketime") == std::string::npos ||
        env.count("FAKETIME_SHARED") != 0) {
      return;
    }
    static std::atomic<int> runs{0};  // tests may run programs from several threads
    while (true) {
      const std::string name = "/harness_faketime_" + std::to_string(getpid()) + "_" +
                               std::to_string(++runs);
      sem_t* semaphore = sem_open((name + "_sem").c_str(), O_CREAT | O_EXCL, 0600, 1);
      if (semaphore == SEM_FAILED) {
        if (errno == EEXIST) continue;
        throw std::runtime_error("sem_open " + name);
      }
      sem_close(semaphore);
      semaphore_ = name + "_sem";
      const int memory = shm_open((name + "_shm").c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
      if (memory < 0 || ftruncate(memory, 4096) != 0) throw std::runtime_error("shm_open " + name);
      close(memory);
      memory_ = name + "_shm";
      return;
    }
  }
  ~FaketimeState() {
    if (!semaphore_.empty()) sem_unlink(semaphore_.c_str());
    if (!memory_.empty()) shm_unlink(memory_.c_str());
  }
  FaketimeState(const FaketimeState&) = delete;
  FaketimeState& operator=(const FaketimeState&) = delete;

  /// The environment of the run: `env` and the pair's names, when there is one.
  std::map<std::string, std::string> Environment(std::map<std::string, std::string> env) const {
    if (!semaphore_.empty()) env["FAKETIME_SHARED"] = semaphore_ + " " + memory_;
    return env;
  }

 private:
  std::string semaphore_;
  std::string memory_;
};

}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                     const std::map<std::string, std::string>& env) {
  RunOptions options;
  options.argv = argv;
  options.directory = directory.string();
  options.env = env;
  return Run(options);
}

std::string SignalName(int signal) {
  const char* name = sigabbrev_np(signal);
  return name != nullptr ? std::string("SIG") + name : std::to_string(signal);
}

RunResult Run(const RunOptions& options) {
  RunResult result;
  const FaketimeState faketime(options.env);
  const std::map<std::string, std::string> env = faketime.Environment(options.env);
  const bool terminal = options.output == Output::kTerminal;
  Pipe errors = MakePipe();
  Pipe output{};
  int input_fd = -1;
  int master = -1;
  int slave = -1;
  termios before{};
  if (terminal) {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    fcntl(master, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave, &before);
    if (!options.typed.empty() &&
        write(master, options.typed.data(), options.typed.size()) < 0) {
      throw std::runtime_error("typing at the terminal");
    }
    input_fd = slave;
    output.write_end = slave;
  } else {
    input_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    switch (options.output) {
      case Output::kPipe:
        output = MakePipe();
        // A reader that goes away after some bytes: the pipe holds only one page, so the
        // program cannot run more than that ahead of the reader and finish before it goes.
        if (options.hang_up_after != static_cast<std::size_t>(-1) &&
            fcntl(output.read_end, F_SETPIPE_SZ, 4096) < 0) {
          throw std::runtime_error("pipe size");
        }
        break;
      case Output::kBrokenPipe:
        output = MakePipe();
        close(output.read_end);
        output.read_end = -1;
        break;
      case Output::kFullDevice:
        output.write_end = open("/dev/full", O_WRONLY | O_CLOEXEC);
        break;
      default:
        break;
    }
  }

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) ExecChild(options, env, output.write_end, errors.write_end, input_fd, terminal);

  close(errors.write_end);
  if (!terminal) {
    if (output.write_end >= 0) close(output.write_end);
    close(input_fd);
  }
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  int output_fd = terminal ? master : output.read_end;
  if (output_fd >= 0) fcntl(output_fd, F_SETFL, O_NONBLOCK);
  fcntl(errors.read_end, F_SETFL, O_NONBLOCK);

  const long deadline_ms = MonotonicMs() + options.deadline_s * 1000L;
  bool exited = false;
  int status = 0;
  int errors_fd = errors.read_end;
  while (!exited || output_fd >= 0 || errors_fd >= 0) {
    pollfd fds[3] = {{pidfd, POLLIN, 0}, {output_fd, POLLIN, 0}, {errors_fd, POLLIN, 0}};
    if (exited) fds[0].fd = -1;
    const long left_ms = deadline_ms - MonotonicMs();
    if (left_ms <= 0 && !exited) {
      kill(pid, SIGKILL);
      result.hung = true;
    }
    // After the end of the program a terminal never reports its end: take what is left.
    const int ready = poll(fds, 3, exited ? 0 : static_cast<int>(std::max(left_ms, 1L)));
    if (ready < 0 && errno != EINTR) break;
    if (output_fd >= 0 && (fds[1].revents != 0 || exited)) {
      if (!Drain(output_fd, result.output, options.hang_up_after) || (exited && terminal)) {
        if (!terminal) close(output_fd);
        output_fd = -1;
      }
      if (output_fd >= 0 && result.output.size() >= options.hang_up_after) {
        close(output_fd);  // the terminal hangs up, or the pipe's reader goes away
        if (terminal) master = -1;
        output_fd = -1;
      }
    }
    if (errors_fd >= 0 && (fds[2].revents != 0 || exited)) {
      if (!Drain(errors_fd, result.errors) || exited) {
        close(errors_fd);
        errors_fd = -1;
      }
    }
    if (!exited && (fds[0].revents != 0 || pidfd < 0 || result.hung)) {
      if (waitpid(pid, &status, result.hung || pidfd < 0 ? 0 : WNOHANG) == pid) exited = true;
    }
  }
  if (pidfd >= 0) close(pidfd);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);

  if (terminal) {
    if (master >= 0) {
      termios after{};
      result.terminal_restored = tcgetattr(slave, &after) == 0 && SameModes(before, after);
      close(master);
    }
    close(slave);
  }
  return result;
}

}  // namespace harness
