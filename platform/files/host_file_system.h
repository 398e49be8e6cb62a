// The real file system.
#pragma once

#include "platform/files/file_system.h"

namespace platform {

// Keeps no state: the file objects it hands out own their descriptors and close them when
// destroyed.
class HostFileSystem : public FileSystem {
 public:
  int Open(const std::string& name, std::unique_ptr<ReadableFile>& file) override;
  int Create(const std::string& name, std::unique_ptr<WritableFile>& file,
             Emptying emptying) override;
  // A failed stat on either name also gives false.
  bool SameFile(const std::string& a, const std::string& b) override;
};

}  // namespace platform
