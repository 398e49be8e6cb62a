// Files in memory, with faults on demand: refused opens and creates, a disk that fills after
// a number of bytes, a failing close, a read error after a number of bytes.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace platform::fake {

class FakeFileSystem : public FileSystem {
 public:
  int Open(const std::string& name, std::unique_ptr<ReadableFile>& file) override;
  int Create(const std::string& name, std::unique_ptr<WritableFile>& file,
             Emptying emptying) override;
  bool SameFile(const std::string& a, const std::string& b) override;

  /// Puts a file with these bytes.
  void Put(const std::string& name, std::string bytes) { files_[name] = std::move(bytes); }
  /// The bytes of a file, or nullopt when there is none.
  std::optional<std::string> Get(const std::string& name) const;
  bool Exists(const std::string& name) const { return files_.count(name) != 0; }
  std::vector<std::string> Names() const;
  void Remove(const std::string& name) { files_.erase(name); }

  /// Opening or creating `name` fails with `error` (for example ENOENT or EACCES).
  void RefuseOpen(const std::string& name, int error) { refuse_open_[name] = error; }
  void RefuseCreate(const std::string& name, int error) { refuse_create_[name] = error; }
  /// Writes take only `bytes` more bytes in all; then they come up short (disk full).
  void FillDiskAfter(std::size_t bytes) { disk_space_ = bytes; }
  /// Closing a written file fails with `error`.
  void FailClose(int error) { close_error_ = error; }
  /// Reading `name` fails with `error` once `bytes` bytes have been read.
  void FailReadAfter(const std::string& name, std::size_t bytes, int error) {
    read_faults_[name] = {bytes, error};
  }
  /// Makes `alias` name the same file as `name` (a link), for SameFile.
  void Link(const std::string& alias, const std::string& name) { links_[alias] = name; }

  /// Sizes of the writes the file system received, in order.
  const std::vector<std::size_t>& WriteSizes() const { return write_sizes_; }
  int opens() const { return opens_; }

 private:
  friend class FakeWritable;
  std::string Resolve(const std::string& name) const;
  std::map<std::string, std::string> files_;
  std::map<std::string, int> refuse_open_;
  std::map<std::string, int> refuse_create_;
  std::map<std::string, std::pair<std::size_t, int>> read_faults_;
  std::map<std::string, std::string> links_;
  std::optional<std::size_t> disk_space_;
  int close_error_ = 0;
  int opens_ = 0;
  std::vector<std::size_t> write_sizes_;
};

}  // namespace platform::fake
