// A file written under a temporary name beside its final one and renamed into place once
// complete, so a reader never sees half a file and a failed run leaves the old one.
#pragma once

#include <cstdio>
#include <string>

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
};

}  // namespace hpglview
