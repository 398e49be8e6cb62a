// Real backend: a scenario file read from the file system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ports/sim_scenario.h"

namespace platform {

namespace {

// Reads the open scenario file `fd` named `path`.
bool ReadScenario(int fd, const std::string& path, Scenario& scenario, std::string& error) {
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error = path + ": not a regular file";
    return false;
  }
  // A scenario holds lines of a few dozen bytes; a cap keeps a huge file from stalling the
  // start.
  constexpr std::size_t kMaxBytes = 16u << 20;
  const auto size = static_cast<std::size_t>(status.st_size);
  if (size > kMaxBytes) {
    error = path + ": larger than 16 MiB, not a scenario";
    return false;
  }
  // Read in blocks and parse line by line: the text is never held whole.
  ScenarioParser parser(scenario);
  scenario.reserve(size / ScenarioParser::kShortestLine + 1);  // no more lines than fit
  std::vector<char> buffer(std::size_t{1} << 16);
  std::size_t total = 0;
  while (true) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = path + ": " + std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
    if (total > kMaxBytes) {  // the file grew while it was read
      error = path + ": larger than 16 MiB, not a scenario";
      return false;
    }
    if (!parser.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), error)) {
      error.insert(0, path + ": ");
      return false;
    }
  }
  if (!parser.Finish(error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace

bool LoadScenario(const std::string& path, Scenario& scenario, std::string& error) {
  // Opened without waiting, so that a FIFO or a device is refused rather than waited on.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool read = ReadScenario(fd, path, scenario, error);
  close(fd);
  return read;
}

}  // namespace platform
