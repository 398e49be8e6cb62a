// The temporary name is the final one with a unique ending, in the same directory, so the
// rename stays on one file system. The file gets the permissions a new file would get.
#include "hpglview/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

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

BackgroundWriter::~BackgroundWriter() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool BackgroundWriter::Failed() {
  if (error_ == 0) return false;
  errno = error_;
  error_ = 0;
  return true;
}

bool BackgroundWriter::Write(std::FILE* file, std::string_view bytes) {
  if (!thread_.joinable() && !no_thread_) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      no_thread_ = true;  // too many threads, or no memory for a stack
    }
  }
  if (no_thread_) return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    if (Failed()) return false;
    block_.assign(bytes.begin(), bytes.end());
    file_ = file;
    busy_ = true;
  }
  changed_.notify_all();
  return true;
}

bool BackgroundWriter::Drain() {
  if (!thread_.joinable()) return true;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  return !Failed();
}

void BackgroundWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stop_; });
    if (!busy_) return;
    // The caller touches neither the block nor the file until busy_ is false again.
    lock.unlock();
    const bool written = std::fwrite(block_.data(), 1, block_.size(), file_) == block_.size();
    const int error = errno;
    lock.lock();
    if (!written) error_ = error != 0 ? error : EIO;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace hpglview
