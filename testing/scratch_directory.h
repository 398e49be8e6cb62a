// A folder of the test's own for the files of a run.
#pragma once

#include <filesystem>
#include <string>

namespace harness {

/// A fresh folder under the system's temporary directory, with a name no other test or run
/// shares; removed with everything in it when the object goes, also when the test fails.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// The path of the file `name` in the folder.
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  /// Writes `bytes` to the file `name` (replacing it) and gives its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  /// The whole file `name`; empty when it cannot be read.
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

/// The whole file at `path`; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace harness
