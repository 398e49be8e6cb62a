// Output text appended through a raw pointer into storage kept from block to block, and
// handed on whole: a reader of a full block takes its storage and leaves other storage in
// its place, so the bytes are never copied from one buffer into another.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

namespace hpglview {

/// Output is handed on in blocks of this size. Writes of 64 KiB cost the system a third more
/// than writes of 256 KiB; larger ones gain little.
inline constexpr std::size_t kOutputBlockBytes = std::size_t{256} * 1024;
/// The least room a block has past kOutputBlockBytes, but for a long label's.
inline constexpr std::size_t kOutputRoomPastFull = 4096;

/// Writes once to each cache line of `bytes` of storage that is to be written again, which
/// loses what it held. Storage that another thread has just read has its lines with that
/// thread's core: small stores spread among other work would each wait for a line to come
/// over, where one sweep brings them all over at once.
void ClaimCacheLines(void* storage, std::size_t bytes);

/// The part of an output not yet handed on.
class OutputBlock {
 public:
  /// Storage for a full block and the most one addition takes past it.
  OutputBlock();
  std::size_t size() const { return static_cast<std::size_t>(end_ - data_.get()); }
  std::string_view view() const { return {data_.get(), size()}; }
  void clear() { end_ = data_.get(); }
  OutputBlock& operator+=(char c) {
    *Room(1) = c;
    ++end_;
    return *this;
  }
  OutputBlock& operator+=(std::string_view text);
  void append(const char* first, const char* last) {
    *this += std::string_view(first, static_cast<std::size_t>(last - first));
  }
  /// Where up to `bytes` more bytes may be written; Advance(past them) keeps what was written.
  char* Room(std::size_t bytes) {
    if (static_cast<std::size_t>(limit_ - end_) < bytes) Grow(bytes);
    return end_;
  }
  void Advance(char* to) { end_ = to; }
  /// Whether the block holds kOutputBlockBytes or more. One that does not has room for
  /// kOutputRoomPastFull more bytes at End() without Room's test.
  bool Full() const { return end_ >= full_; }
  char* End() { return end_; }
  /// Empties the block and claims the cache lines of its storage (ClaimCacheLines), which
  /// the thread that wrote it out has just read.
  void Reclaim();
  /// Exchanges the storage and the text of two blocks.
  void Swap(OutputBlock& other) noexcept {
    data_.swap(other.data_);
    std::swap(end_, other.end_);
    std::swap(full_, other.full_);
    std::swap(limit_, other.limit_);
  }

 private:
  void Grow(std::size_t bytes);
  std::unique_ptr<char[]> data_;
  char* end_ = nullptr;
  char* full_ = nullptr;  // kOutputBlockBytes past the start
  char* limit_ = nullptr;
};

}  // namespace hpglview
