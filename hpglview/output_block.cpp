#include "hpglview/output_block.h"

#include <algorithm>
#include <cstring>

namespace hpglview {
namespace {

// The unit in which cores hand memory to one another on the machines this runs on.
constexpr std::size_t kCacheLineBytes = 64;

}  // namespace

void ClaimCacheLines(void* storage, std::size_t bytes) {
  // One store to each line takes it; the lines are sure to be written again, so they are
  // written here in a loop of nothing else, with as many on their way as the core allows.
  volatile char* const lines = static_cast<char*>(storage);
  std::size_t line = 0;
  for (; line + 4 * kCacheLineBytes <= bytes; line += 4 * kCacheLineBytes) {
    lines[line] = 0;
    lines[line + kCacheLineBytes] = 0;
    lines[line + 2 * kCacheLineBytes] = 0;
    lines[line + 3 * kCacheLineBytes] = 0;
  }
  for (; line < bytes; line += kCacheLineBytes) lines[line] = 0;
}

OutputBlock::OutputBlock()
    : data_(std::make_unique_for_overwrite<char[]>(kOutputBlockBytes + kOutputRoomPastFull)),
      end_(data_.get()),
      full_(data_.get() + kOutputBlockBytes),
      limit_(data_.get() + kOutputBlockBytes + kOutputRoomPastFull) {}

OutputBlock& OutputBlock::operator+=(std::string_view text) {
  char* const out = Room(text.size());
  std::memcpy(out, text.data(), text.size());
  end_ = out + text.size();
  return *this;
}

void OutputBlock::Reclaim() {
  ClaimCacheLines(data_.get(), static_cast<std::size_t>(limit_ - data_.get()));
  end_ = data_.get();
}

void OutputBlock::Grow(std::size_t bytes) {
  // Only a long label makes a block outgrow its first storage.
  const std::size_t used = size();
  const std::size_t capacity =
      std::max(2 * static_cast<std::size_t>(limit_ - data_.get()), used + bytes);
  auto grown = std::make_unique_for_overwrite<char[]>(capacity);
  std::memcpy(grown.get(), data_.get(), used);
  data_ = std::move(grown);
  end_ = data_.get() + used;
  full_ = data_.get() + kOutputBlockBytes;
  limit_ = data_.get() + capacity;
}

}  // namespace hpglview
