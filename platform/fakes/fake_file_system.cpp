// Files in memory with faults on demand.
#include "platform/fakes/fake_file_system.h"

#include <algorithm>
#include <cstring>

namespace platform::fake {

// Serves files from a map of names to byte strings and applies the faults a test has set. Open
// hands out a reader with its own copy of the bytes, so later writes do not reach it. A writer
// holds just a reference to the file system and a name, and changes the map entry directly, so the
// file system must outlive it. Open and Create resolve links first, so refusals and read faults
// are looked up under the target's name.
class FakeReadable : public ReadableFile {
 public:
  FakeReadable(std::string bytes, std::optional<std::pair<std::size_t, int>> fault)
      : bytes_(std::move(bytes)), fault_(fault) {}
  long Read(char* buffer, std::size_t size) override {
    std::size_t limit = bytes_.size();
    if (fault_) {
      // Bytes before the fault are still delivered. With 10 bytes and a fault at 4, a read of 6
      // returns 4 and the next returns the negated error. A fault set beyond the end is never
      // reached.
      if (pos_ >= fault_->first) return -fault_->second;
      limit = std::min(limit, fault_->first);
    }
    const std::size_t take = std::min(size, limit - std::min(limit, pos_));
    std::memcpy(buffer, bytes_.data() + pos_, take);
    pos_ += take;
    return static_cast<long>(take);
  }

 private:
  std::string bytes_;
  std::optional<std::pair<std::size_t, int>> fault_;
  std::size_t pos_ = 0;
};

class FakeWritable : public WritableFile {
 public:
  FakeWritable(FakeFileSystem& files, std::string name) : files_(files), name_(std::move(name)) {}
  long Write(const char* data, std::size_t size) override {
    files_.write_sizes_.push_back(size);
    std::size_t take = size;
    if (files_.disk_space_) {
      // The space is shared by all writers. With 5 bytes left, a write of 8 stores 5 and returns
      // 5, and the next returns 0. Empty gives no space back.
      take = std::min(take, *files_.disk_space_);
      *files_.disk_space_ -= take;
    }
    files_.files_[name_].append(data, take);
    return static_cast<long>(take);
  }
  int Empty() override {
    files_.files_[name_].clear();
    return 0;
  }
  int Close() override { return files_.close_error_; }

 private:
  FakeFileSystem& files_;
  std::string name_;
};

std::string FakeFileSystem::Resolve(const std::string& name) const {
  // Follows one link only; a link to another link stops at that second name.
  const auto link = links_.find(name);
  return link == links_.end() ? name : link->second;
}

int FakeFileSystem::Open(const std::string& name, std::unique_ptr<ReadableFile>& file) {
  ++opens_;
  const std::string target = Resolve(name);
  // Checked before the lookup, so a refused name reports its set error even when no such file
  // exists.
  if (const auto refused = refuse_open_.find(target); refused != refuse_open_.end()) {
    return refused->second;
  }
  const auto found = files_.find(target);
  if (found == files_.end()) return 2;  // ENOENT
  std::optional<std::pair<std::size_t, int>> fault;
  if (const auto f = read_faults_.find(target); f != read_faults_.end()) fault = f->second;
  file = std::make_unique<FakeReadable>(found->second, fault);
  return 0;
}

int FakeFileSystem::Create(const std::string& name, std::unique_ptr<WritableFile>& file,
                           Emptying emptying) {
  const std::string target = Resolve(name);
  if (const auto refused = refuse_create_.find(target); refused != refuse_create_.end()) {
    return refused->second;
  }
  // The entry exists from here on, even if nothing is written. Unless emptied now, old bytes stay
  // until the writer's Empty, and writes append to them.
  std::string& bytes = files_[target];
  if (emptying == Emptying::kNow) bytes.clear();
  file = std::make_unique<FakeWritable>(*this, target);
  return 0;
}

bool FakeFileSystem::SameFile(const std::string& a, const std::string& b) {
  // A name without a file is not even the same file as itself. Checking one side is enough, since
  // both must resolve to one name.
  return Exists(Resolve(a)) && Resolve(a) == Resolve(b);
}

std::optional<std::string> FakeFileSystem::Get(const std::string& name) const {
  const auto found = files_.find(Resolve(name));
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> FakeFileSystem::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : files_) names.push_back(entry.first);
  return names;
}

}  // namespace platform::fake
