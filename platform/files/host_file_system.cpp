// Files through the POSIX calls. A write that the disk cuts short reports the bytes it took.
#include "platform/files/host_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

class PosixReadable : public ReadableFile {
 public:
  explicit PosixReadable(int fd) : fd_(fd) {}
  ~PosixReadable() override { ::close(fd_); }
  long Read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, size);
      if (got >= 0) return static_cast<long>(got);
      if (errno != EINTR) return -errno;
    }
  }

 private:
  int fd_;
};

class PosixWritable : public WritableFile {
 public:
  explicit PosixWritable(int fd) : fd_(fd) {}
  ~PosixWritable() override {
    if (fd_ >= 0) ::close(fd_);
  }
  long Write(const char* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t written = ::write(fd_, data + done, size - done);
      if (written > 0) {
        done += static_cast<std::size_t>(written);
      } else if (written < 0 && errno == EINTR) {
        continue;
      } else if (written == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
        break;  // the disk is full: report how much it took
      } else {
        return -errno;
      }
    }
    return static_cast<long>(done);
  }
  int Empty() override {
    // As O_TRUNC does: a FIFO or a device has nothing to empty.
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return 0;
    // A file that is empty already (one just made) is left alone: ext4 takes the truncation
    // of a file for its rewriting in place and writes the new data out to the disk at the
    // close, which then waits for it.
    if (info.st_size == 0) return 0;
    return ::ftruncate(fd_, 0) == 0 ? 0 : errno;
  }
  int Close() override {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace

int HostFileSystem::Open(const std::string& name, std::unique_ptr<ReadableFile>& file) {
  // Without O_NONBLOCK the open of a FIFO would wait for a writer. What is read is read twice
  // from its start, so only a regular file will do.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat info {};
  int error = 0;
  if (::fstat(fd, &info) != 0 ||
      (S_ISREG(info.st_mode) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
    error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    error = EINVAL;
  }
  if (error != 0) {
    ::close(fd);
    return error;
  }
  file = std::make_unique<PosixReadable>(fd);
  return 0;
}

int HostFileSystem::Create(const std::string& name, std::unique_ptr<WritableFile>& file,
                           Emptying emptying) {
  const int truncate = emptying == Emptying::kNow ? O_TRUNC : 0;
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | truncate | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  file = std::make_unique<PosixWritable>(fd);
  return 0;
}

bool HostFileSystem::SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace platform
