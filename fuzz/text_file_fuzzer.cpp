// Fuzz target: the text-file reader and writer. The input is a file and a script of reading
// operations; the file reaches the reader in chunks of fuzzed sizes and may fail from a fuzzed
// offset on. Every result is compared with the plain reading of the same rules, and the lines
// read are written back through a disk of fuzzed size.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/reference_reader.h"
#include "platform/devices.h"
#include "platform/files/file_system.h"
#include "platform/files/number_line.h"
#include "platform/files/text_file.h"

namespace {

constexpr char kFileName[] = "input.txt";
constexpr char kOutputName[] = "output.txt";

// Hands the file out in chunks of the given sizes, in turn, and fails from an offset on.
class ChunkedFile : public platform::ReadableFile {
 public:
  ChunkedFile(const std::string& bytes, const std::vector<std::size_t>& chunks,
              std::size_t fail_at, int error)
      : bytes_(bytes), chunks_(chunks), fail_at_(fail_at), error_(error) {}
  long Read(char* buffer, std::size_t size) override {
    if (pos_ >= fail_at_) return -error_;
    const std::size_t limit = std::min(bytes_.size(), fail_at_);
    std::size_t take = std::min(size, limit - std::min(limit, pos_));
    if (!chunks_.empty()) take = std::min(take, chunks_[next_++ % chunks_.size()]);
    std::memcpy(buffer, bytes_.data() + pos_, take);
    pos_ += take;
    return static_cast<long>(take);
  }

 private:
  const std::string& bytes_;
  const std::vector<std::size_t>& chunks_;
  std::size_t fail_at_;
  int error_;
  std::size_t pos_ = 0;
  std::size_t next_ = 0;
};

// Keeps what it is given up to a size, then comes up short, like a full disk.
class LimitedFile : public platform::WritableFile {
 public:
  LimitedFile(std::string& out, std::size_t space, std::vector<std::size_t>& sizes)
      : out_(out), space_(space), sizes_(sizes) {}
  long Write(const char* data, std::size_t size) override {
    sizes_.push_back(size);
    const std::size_t take = std::min(size, space_);
    out_.append(data, take);
    space_ -= take;
    return static_cast<long>(take);
  }
  int Empty() override {
    out_.clear();
    return 0;
  }
  int Close() override { return 0; }

 private:
  std::string& out_;
  std::size_t space_;
  std::vector<std::size_t>& sizes_;
};

class FuzzFiles : public platform::FileSystem {
 public:
  int Open(const std::string& name, std::unique_ptr<platform::ReadableFile>& file) override {
    if (name != kFileName) return 2;
    file = std::make_unique<ChunkedFile>(bytes, chunks, fail_at, read_error);
    return 0;
  }
  int Create(const std::string& name, std::unique_ptr<platform::WritableFile>& file,
             platform::Emptying) override {
    if (name != kOutputName) return 13;
    written.clear();
    write_sizes.clear();
    file = std::make_unique<LimitedFile>(written, disk_space, write_sizes);
    return 0;
  }
  bool SameFile(const std::string&, const std::string&) override { return false; }

  std::string bytes;
  std::vector<std::size_t> chunks;
  std::size_t fail_at = SIZE_MAX;
  int read_error = 5;
  std::string written;
  std::size_t disk_space = SIZE_MAX;
  std::vector<std::size_t> write_sizes;
};

std::string Where(int step, int op) { return "step " + std::to_string(step) + " op " + std::to_string(op); }

// Writes the lines read, then the same text in larger blocks until `length` bytes, so the
// writer's buffer fills and is handed over whole, then closes; the disk takes `space` bytes.
void CheckWriter(FuzzFiles& files, const std::vector<std::string>& lines, std::size_t length,
                 std::size_t space) {
  files.disk_space = space;
  platform::TextFile out;
  out.Assign(kOutputName);
  out.Rewrite();
  FUZZ_CHECK(out.TakeStatus() == 0, "create");
  std::string expected;
  for (const std::string& line : lines) {
    out.WriteLine(line);
    expected += line;
    expected += "\r\n";
  }
  std::string block = expected;
  while (!block.empty() && block.size() < 1024) block += expected;
  for (std::size_t i = 0; !block.empty() && expected.size() < length; ++i) {
    // A piece that ends at an odd place, so blocks straddle the buffer boundary anywhere, and
    // a line after it, so lines do too.
    const std::string_view piece(block.data(), block.size() - expected.size() % 7);
    out.Write(piece);
    expected += piece;
    const std::string& line = lines[i % lines.size()];
    out.WriteLine(line);
    expected += line;
    expected += "\r\n";
  }
  out.Close();
  const int status = out.TakeStatus();
  // The file is handed over in whole buffers; a short write stops everything after it.
  for (std::size_t i = 0; i + 1 < files.write_sizes.size(); ++i) {
    FUZZ_CHECK(files.write_sizes[i] == platform::TextFile::kWriteBufferSize, "buffer size");
  }
  if (expected.size() <= space) {
    FUZZ_CHECK(status == 0, "status " + std::to_string(status));
    FUZZ_CHECK(files.written == expected, "written bytes");
  } else {
    FUZZ_CHECK(status == 101, "disk full status " + std::to_string(status));
    FUZZ_CHECK(files.written == expected.substr(0, space), "written prefix");
  }
}

// The numbers line's byte classes, taken 16 bytes at a time, are those taken byte by byte;
// and a line read by the shape of the one before it reads as it does afresh.
void CheckNumbersLines(const std::string& bytes) {
  namespace line = platform::number_line;
  const auto window = [&bytes](std::size_t at, unsigned char (&room)[line::kHeadroom + line::kWindow]) {
    const std::size_t from = std::min(at, bytes.size());
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                std::min(bytes.size() - from, line::kWindow), room + line::kHeadroom);
    return room + line::kHeadroom;
  };
  unsigned char first_room[line::kHeadroom + line::kWindow] = {};
  unsigned char second_room[line::kHeadroom + line::kWindow] = {};
  const unsigned char* first = window(0, first_room);
  const line::ByteClasses plain = line::ClassifyPlainly(first);
  const line::ByteClasses classes = line::Classify(first);
  FUZZ_CHECK(classes.blank == plain.blank && classes.dot == plain.dot &&
                 classes.minus == plain.minus && classes.digit == plain.digit,
             "byte classes");
  line::LineShape shape;
  const std::size_t first_end = line::FourTenthsLine(first, line::kWindow, shape, nullptr);
  const unsigned char* second = window(first_end != 0 ? first_end : line::kWindow, second_room);
  if (shape.length != 0) {
    FUZZ_CHECK(line::HasShape(second, line::kWindow, shape) ==
                   line::HasShapePlainly(second, line::kWindow, shape),
               "shape comparison");
  }
  line::LineShape fresh;
  std::int32_t tenths[4] = {};
  std::int32_t fresh_tenths[4] = {};
  const std::size_t end = line::FourTenthsLine(second, line::kWindow, shape, tenths);
  FUZZ_CHECK(end == line::FourTenthsLine(second, line::kWindow, fresh, fresh_tenths) &&
                 std::equal(tenths, tenths + 4, fresh_tenths),
             "a line read by the shape before");
  if (end != 0) {
    std::int32_t plain_tenths[4] = {};
    line::ReadTenthsPlainly(second, shape, plain_tenths);
    FUZZ_CHECK(std::equal(tenths, tenths + 4, plain_tenths), "readings taken one by one");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzFiles files;
  const platform::ScopedDevices installed(platform::Devices{.files = &files});

  FuzzedDataProvider input(data, size);
  // The script comes from the end of the input, the file is what is left at its front.
  const int operation_count = input.ConsumeIntegralInRange(0, 48);
  std::vector<int> operations;
  operations.reserve(static_cast<std::size_t>(operation_count));
  for (int i = 0; i < operation_count; ++i) operations.push_back(input.ConsumeIntegralInRange(0, 10));
  files.chunks.clear();
  const int chunk_count = input.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < chunk_count; ++i) {
    files.chunks.push_back(input.ConsumeIntegralInRange<std::size_t>(1, 70000));
  }
  files.fail_at = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::size_t>(0, size)
                                      : SIZE_MAX;
  const bool take_status_every_time = input.ConsumeBool();
  const std::size_t write_length = input.ConsumeIntegralInRange<std::size_t>(0, 3 * platform::TextFile::kWriteBufferSize);
  const std::size_t disk_space = input.ConsumeIntegralInRange<std::size_t>(0, write_length + 2);
  files.bytes = input.ConsumeRemainingBytesAsString();

  CheckNumbersLines(files.bytes);

  platform::TextFile file;
  file.Assign(kFileName);
  file.Reset();
  FUZZ_CHECK(file.TakeStatus() == 0, "open");
  fuzz::ReferenceReader model(files.bytes, files.fail_at, files.read_error);

  std::vector<std::string> lines;
  // Reading until the end, or by the script when there is one.
  const int steps = operations.empty() ? 4096 : static_cast<int>(operations.size());
  for (int step = 0; step < steps; ++step) {
    const int op = operations.empty() ? (step % 2 == 0 ? 0 : 2) : operations[static_cast<std::size_t>(step)];
    const std::string where = Where(step, op);
    switch (op) {
      case 0: {
        const std::string line = file.ReadLine();
        FUZZ_CHECK(line == model.ReadLine(), where);
        FUZZ_CHECK(line.size() <= 255, where);
        FUZZ_CHECK(line.find('\r') == std::string::npos, where);
        FUZZ_CHECK(line.find('\x1A') == std::string::npos, where);
        lines.push_back(line);
        break;
      }
      case 1:
        file.SkipLine();
        model.SkipLine();
        break;
      case 2:
      case 3: {
        const double value = file.ReadReal();
        const double expected = model.ReadReal();
        FUZZ_CHECK(std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(expected),
                   where + ": " + std::to_string(value) + " expected " + std::to_string(expected));
        break;
      }
      case 4:
        FUZZ_CHECK(file.ReadInteger() == model.ReadInteger(), where);
        break;
      case 5:
        FUZZ_CHECK(file.Eof() == model.Eof(), where);
        break;
      case 6:
        file.Reset();
        model.Reset();
        break;
      case 8: {
        // Exact tenths for a short decimal, otherwise the value ReadReal gives.
        std::int32_t tenths = 0;
        double value = 0.0;
        const bool exact = file.ReadTenths(tenths, value);
        const double expected = model.ReadReal();
        if (exact) {
          FUZZ_CHECK(tenths / 10.0 == expected, where + ": tenths " + std::to_string(tenths));
        } else {
          FUZZ_CHECK(std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(expected),
                     where);
        }
        break;
      }
      case 9: {
        // Four at once, or nothing read; with their values, or checked only.
        std::int32_t tenths[4] = {};
        const bool keep = step % 2 == 0;
        if (keep ? file.ReadShortDecimals(tenths) : file.SkipShortDecimals(4)) {
          for (const std::int32_t one : tenths) {
            const double expected = model.ReadReal();
            FUZZ_CHECK(!keep || one / 10.0 == expected, where + ": tenths " + std::to_string(one));
          }
          FUZZ_CHECK(model.TakeStatus() == 0 && file.Status() == 0, where + ": status");
        }
        break;
      }
      case 10: {
        // A numbers line read whole, or nothing read; with its values, or checked only. When
        // read, it is four readings and a skipped line end to the plain reader.
        std::int32_t tenths[4] = {};
        const bool keep = step % 2 == 0;
        if (keep ? file.ReadFourTenthsLine(tenths) : file.SkipFourTenthsLine()) {
          for (const std::int32_t one : tenths) {
            const double expected = model.ReadReal();
            FUZZ_CHECK(!keep || one / 10.0 == expected, where + ": tenths " + std::to_string(one));
          }
          model.SkipLine();
          FUZZ_CHECK(model.TakeStatus() == 0 && file.Status() == 0, where + ": status");
        }
        break;
      }
      default:
        FUZZ_CHECK(file.Status() == model.TakeStatus(), where);
        file.TakeStatus();
        break;
    }
    FUZZ_CHECK(file.LineNumber() == model.LineNumber(), where);
    FUZZ_CHECK(file.ColumnNumber() == model.ColumnNumber(), where);
    if (take_status_every_time || operations.empty()) {
      const int status = file.TakeStatus();
      FUZZ_CHECK(status == model.TakeStatus(), where + ": status " + std::to_string(status));
      FUZZ_CHECK(status == 0 || status == 106 || status == files.read_error, where);
    }
    if (operations.empty()) {
      const bool at_end = file.Eof();
      FUZZ_CHECK(at_end == model.Eof(), where);
      if (at_end) break;
    }
  }
  file.Close();
  CheckWriter(files, lines, write_length, disk_space);
  return 0;
}
