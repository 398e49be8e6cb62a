// The temporary name is the final one with a unique ending, in the same directory, so the
// rename stays on one file system. The file gets the permissions a new file would get.
#include "hpglview/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace hpglview {

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
    std::remove(temporary_.c_str());
  }
}

bool OutputFile::Open() {
  std::string name = path_ + ".tmp-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    close(fd);
    std::remove(name.c_str());
    errno = error;
    return false;
  }
  temporary_ = std::move(name);
  return true;
}

bool OutputFile::Commit() {
  std::FILE* f = file_;
  file_ = nullptr;
  const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
  const int flush_errno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!flushed || !closed) {
    if (!flushed) errno = flush_errno;
    const int error = errno;
    std::remove(temporary_.c_str());
    errno = error;
    return false;
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    std::remove(temporary_.c_str());
    errno = error;
    return false;
  }
  return true;
}

}  // namespace hpglview
