// The temporary name is the final one with a unique ending, in the same directory, so the
// rename stays on one file system. The file gets the permissions a new file would get.
#include "hpglview/output_file.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

namespace hpglview {
namespace {

// The temporary files being written, for the signal handler. The names are kept in fixed
// storage so that the handler reads nothing that could be freed under it; only the main
// thread takes these signals (the writer thread and the drawing thread block them). A page may be
// opened on the drawing thread, so a slot is marked used only once its name is in place, by a
// store the handler's load on the main thread is ordered after.
constexpr int kSlots = 4;
constexpr std::size_t kNameRoom = 4096;
char g_temporary_names[kSlots][kNameRoom];
std::atomic<int> g_slot_used[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporariesAndEnd(int signal_number) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_slot_used[i].load(std::memory_order_acquire) != 0) unlink(g_temporary_names[i]);
  }
  // Ends the program by the signal, as it would have ended without the handler.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigaction(signal_number, &plain, nullptr);
  raise(signal_number);
}

// Installs the handler for the signals that end a run, once; a signal the program was
// started with ignored (as nohup does with SIGHUP) stays ignored.
void HandleEndingSignals() {
  static const bool installed = [] {
    for (const int signal_number : kEndingSignals) {
      struct sigaction old {};
      if (sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
      struct sigaction handler {};
      handler.sa_handler = RemoveTemporariesAndEnd;
      sigemptyset(&handler.sa_mask);
      for (const int other : kEndingSignals) sigaddset(&handler.sa_mask, other);
      sigaction(signal_number, &handler, nullptr);
    }
    return true;
  }();
  (void)installed;
}

int KeepTemporaryName(const std::string& name) {
  if (name.size() >= kNameRoom) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_slot_used[i].load(std::memory_order_relaxed) != 0) continue;
    std::memcpy(g_temporary_names[i], name.c_str(), name.size() + 1);
    g_slot_used[i].store(1, std::memory_order_release);
    return i;
  }
  return -1;
}

void ForgetTemporaryName(int& slot) {
  if (slot >= 0) g_slot_used[slot].store(0, std::memory_order_release);
  slot = -1;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
    std::remove(temporary_.c_str());
  }
  ForgetTemporaryName(slot_);
}

bool OutputFile::Open() {
  std::string name = path_ + ".tmp-XXXXXX";
  HandleEndingSignals();
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  slot_ = KeepTemporaryName(name);
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    close(fd);
    std::remove(name.c_str());
    ForgetTemporaryName(slot_);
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
    ForgetTemporaryName(slot_);
    errno = error;
    return false;
  }
  const bool renamed = std::rename(temporary_.c_str(), path_.c_str()) == 0;
  const int error = errno;
  if (!renamed) std::remove(temporary_.c_str());
  ForgetTemporaryName(slot_);
  errno = error;
  return renamed;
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

bool BackgroundWriter::Write(std::FILE* file, OutputBlock& block) {
  if (!thread_.joinable() && !no_thread_) {
    // The thread starts with the signals that end a run blocked, so that their handler
    // runs on this thread, which the handler then interrupts.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const int signal_number : kEndingSignals) sigaddset(&ending, signal_number);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      no_thread_ = true;  // too many threads, or no memory for a stack
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  if (no_thread_) {
    const std::string_view bytes = block.view();
    block.clear();
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    if (Failed()) {
      block.clear();
      return false;
    }
    block_.Swap(block);
    file_ = file;
    busy_ = true;
  }
  changed_.notify_all();
  // The storage handed back was read by the thread, on another core as likely as not.
  block.Reclaim();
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
    const std::string_view bytes = block_.view();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    const int error = errno;
    lock.lock();
    if (!written) error_ = error != 0 ? error : EIO;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace hpglview
