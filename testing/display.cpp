/*
 * Starts an Xvfb process for a test and turns window dumps into plain pixels. The constructor
 * forks the server and waits on a pipe for the display number it picked; the destructor ends the
 * process and reaps it. A failed start throws nothing and shows as an empty name, so callers check
 * that first. The dump reader is independent of the server and works on bytes already in memory.
 */
#include "testing/display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace harness {

VirtualDisplay::VirtualDisplay(int width, int height) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  pid_ = fork();
  if (pid_ == 0) {
    // The server writes its display number to descriptor 3 once it takes connections.
    dup2(ready[1], 3);
    // dup2 clears close-on-exec on its copy, but does nothing when both numbers are equal; the
    // flag must then be cleared by hand or exec would close the pipe.
    if (ready[1] == 3) fcntl(3, F_SETFD, 0);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close_range(4, ~0U, 0);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With this copy open, read would not see the end of the pipe if the server died.
  close(ready[1]);
  std::string number;
  pollfd input{ready[0], POLLIN, 0};
  char c = 0;
  // A server that never gets ready is given up after a minute.
  while (pid_ > 0 && poll(&input, 1, 60000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') {
    number += c;
  }
  close(ready[0]);
  // The newline proves the number complete: "99\n" gives ":99", a cut-off "9" leaves the name
  // empty.
  if (c == '\n' && !number.empty()) name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  // After a failed fork pid_ is -1, and kill would signal every process it may reach.
  if (pid_ <= 0) return;
  // Gone with its socket and lock file before the next test looks for a free display.
  kill(pid_, SIGTERM);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// The checks come before the first write to shot, so false leaves it unchanged.
bool ReadXwd(const std::string& bytes, Screenshot& shot) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  auto card32 = [&](std::size_t index) -> std::uint32_t {  // header fields are big-endian
    const unsigned char* b = data + index * 4;
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
  };
  if (bytes.size() < 100) return false;
  const std::uint32_t header_size = card32(0), width = card32(4), height = card32(5);
  const std::uint32_t byte_order = card32(7), bits_per_pixel = card32(11);
  const std::uint32_t bytes_per_line = card32(12), colours = card32(19);
  const std::uint32_t red_mask = card32(14), green_mask = card32(15), blue_mask = card32(16);
  if (bits_per_pixel != 32 || red_mask != 0xFF0000 || green_mask != 0xFF00 || blue_mask != 0xFF) {
    return false;
  }
  // Pixels follow the header, whose size the file states, and 12 bytes per colour entry.
  const std::size_t start = header_size + std::size_t{colours} * 12;
  if (bytes.size() < start + std::size_t{bytes_per_line} * height) return false;
  shot.width = static_cast<int>(width);
  shot.height = static_cast<int>(height);
  shot.rgb.clear();
  shot.rgb.reserve(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = data + start + std::size_t{y} * bytes_per_line + std::size_t{x} * 4;
      // Pixel 0x00112233 is stored as 33 22 11 00 for order 0, otherwise as 00 11 22 33.
      shot.rgb.push_back(byte_order == 0
                             ? (std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0])
                             : (std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]));
    }
  }
  return true;
}

}  // namespace harness
