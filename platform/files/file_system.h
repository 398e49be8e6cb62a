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
  /// Empties a file that Create left as it was (Emptying::kLater): 0, or the system's error
  /// code. Only a regular file is emptied; a FIFO or a device is left alone.
  virtual int Empty() = 0;
  /// Closes the file: 0, or the system's error code.
  virtual int Close() = 0;
};

/// When Create empties a file that exists already: at once, or only at WritableFile::Empty.
enum class Emptying { kNow, kLater };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// Opens an existing regular file for reading: 0 and the file, or the system's error code
  /// (a FIFO, a device or a directory is refused at once).
  virtual int Open(const std::string& name, std::unique_ptr<ReadableFile>& file) = 0;
  /// Creates a file for writing, or opens an existing one and empties it as `emptying` says:
  /// 0 and the file, or the system's error code.
  virtual int Create(const std::string& name, std::unique_ptr<WritableFile>& file,
                     Emptying emptying) = 0;
  /// True when both names exist and are one file (same device and inode; links included).
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
};

FileSystem& Files();

}  // namespace platform
