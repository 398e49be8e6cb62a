// A file written under a temporary name beside its final one and renamed into place once
// complete, so a reader never sees half a file and a failed run leaves the old one. A run
// ended by SIGINT, SIGTERM or SIGHUP removes its temporary files before it ends.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "hpglview/output_block.h"

namespace hpglview {

class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Creates the temporary file; false with errno set when it cannot be made.
  bool Open();
  std::FILE* get() const { return file_; }
  /// Flushes, closes and renames the file into place; false with errno set on failure.
  bool Commit();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  int slot_ = -1;  // where the signal handler finds the temporary name
};

/// Writes blocks into files on a thread of its own, one block behind its caller, so that the
/// system's copying of one block and the drawing of the next overlap. The caller's block and
/// the writer's swap storage at each hand-over, so no block is copied. Where no thread can be
/// started, each block is written at once.
class BackgroundWriter {
 public:
  BackgroundWriter() = default;
  ~BackgroundWriter();  // writes the block in hand, then ends the thread
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  /// Takes the block's bytes to be written to `file` (unbuffered, or flushed by the caller
  /// only after Drain) and leaves the block empty, with the storage of a block already
  /// written. Waits while the block before is being written. False with errno set when an
  /// earlier block failed, and then nothing is written and the failure is cleared.
  bool Write(std::FILE* file, OutputBlock& block);
  /// Waits until every block handed over is written. False with errno set when one failed;
  /// the failure is then cleared. The caller may use the file again after it returns.
  bool Drain();

 private:
  void Run();
  bool Failed();  // with the lock held: reports and clears the failure

  std::mutex mutex_;
  std::condition_variable changed_;
  OutputBlock block_;  // the block in hand; the thread's while busy_
  std::FILE* file_ = nullptr;
  bool busy_ = false;
  bool stop_ = false;
  int error_ = 0;
  bool no_thread_ = false;
  std::thread thread_;
};

}  // namespace hpglview
