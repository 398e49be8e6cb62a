// The bytes of a plot, read from a position: a regular file directly, standard input or a
// pipe as it streams in. A stream that must be read more than once is copied, as it is
// read, into a temporary file that has no name, so nothing is left behind however the
// program ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hpglview {

class PlotInput {
 public:
  /// Opens the plot file ("-" for standard input); null with errno set when it cannot be
  /// opened. `rereadable`: the plot may be read from any position again, not only onwards.
  static std::unique_ptr<PlotInput> Open(const std::string& path, bool rereadable);
  ~PlotInput();
  PlotInput(const PlotInput&) = delete;
  PlotInput& operator=(const PlotInput&) = delete;

  /// Reads up to `size` bytes at `offset`; fewer only at the end of the plot or on failure.
  /// Without `rereadable`, offsets only go onwards from where the last read ended.
  std::size_t ReadAt(std::uint64_t offset, char* data, std::size_t size);
  /// A read has failed; error() is its errno.
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }

 private:
  PlotInput(int fd, bool owned) : fd_(fd), owned_(owned) {}
  std::size_t ReadOnwards(char* data, std::size_t size);
  bool SpoolUpTo(std::uint64_t end);
  std::size_t PositionedRead(int fd, std::uint64_t offset, char* data, std::size_t size);

  int fd_;
  bool owned_;
  bool seekable_ = false;
  int spool_fd_ = -1;           // the copy of a stream that is read again
  std::uint64_t spooled_ = 0;   // bytes in the copy
  bool stream_ended_ = false;
  std::uint64_t position_ = 0;  // of a stream read only onwards
  std::vector<char> chunk_;     // between the stream and its copy
  int error_ = 0;
};

}  // namespace hpglview
