// A regular file is read with pread, so any number of readers share it without a seek.
// Other inputs are read as they come; the copy of one that is read again lives in $TMPDIR
// (else /tmp) as an O_TMPFILE, or where that is not supported as a file unlinked at once.
#include "hpglview/plot_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace hpglview {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 16;

int OpenUnnamedTemporary() {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string dir = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/hpglview-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::unique_ptr<PlotInput> PlotInput::Open(const std::string& path, bool rereadable) {
  const bool from_stdin = path == "-";
  const int fd = from_stdin ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::unique_ptr<PlotInput> input(new PlotInput(fd, !from_stdin));
  struct stat st {};
  input->seekable_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (rereadable && !input->seekable_) {
    input->spool_fd_ = OpenUnnamedTemporary();
    if (input->spool_fd_ < 0) return nullptr;
    input->chunk_.resize(kChunkBytes);
  }
  return input;
}

PlotInput::~PlotInput() {
  if (owned_) close(fd_);
  if (spool_fd_ >= 0) close(spool_fd_);
}

std::size_t PlotInput::PositionedRead(int fd, std::uint64_t offset, char* data,
                                      std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Reads until `size` bytes are there or the stream ends, as a pipe hands them over in pieces.
std::size_t PlotInput::ReadOnwards(char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size && !stream_ended_) {
    const ssize_t n = read(fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      break;
    }
    if (n == 0) stream_ended_ = true;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool PlotInput::SpoolUpTo(std::uint64_t end) {
  while (spooled_ < end && !stream_ended_) {
    const std::size_t n = ReadOnwards(chunk_.data(), chunk_.size());
    if (failed()) return false;
    if (!WriteAll(spool_fd_, chunk_.data(), n)) {
      error_ = errno != 0 ? errno : EIO;
      return false;
    }
    spooled_ += n;
  }
  return true;
}

std::size_t PlotInput::ReadAt(std::uint64_t offset, char* data, std::size_t size) {
  if (failed()) return 0;
  if (seekable_) return PositionedRead(fd_, offset, data, size);
  if (spool_fd_ >= 0) {
    if (!SpoolUpTo(offset + size)) return 0;
    return PositionedRead(spool_fd_, offset, data, size);
  }
  const std::size_t n = offset == position_ ? ReadOnwards(data, size) : 0;
  position_ += n;
  return n;
}

}  // namespace hpglview
