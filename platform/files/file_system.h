// Byte-level files under TextFile: open for reading, create for writing, and identity.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

/// A file open for reading.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  /// Reads up to `size` bytes into `buffer`: the number read (0 at the end), or -errno.
  virtual long Read(char* buffer, std::size_t size) = 0;
};

/// A file open for writing.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  /// Writes `size` bytes: the number the system took (fewer when the disk is full), or -errno.
  virtual long Write(const char* data, std::size_t size) = 0;
  /// Closes the file: 0, or the system's error code.
  virtual int Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// Opens an existing file for reading: 0 and the file, or the system's error code.
  virtual int Open(const std::string& name, std::unique_ptr<ReadableFile>& file) = 0;
  /// Creates or empties a file for writing: 0 and the file, or the system's error code.
  virtual int Create(const std::string& name, std::unique_ptr<WritableFile>& file) = 0;
  /// True when both names exist and are one file (same device and inode; links included).
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
};

FileSystem& Files();

}  // namespace platform
