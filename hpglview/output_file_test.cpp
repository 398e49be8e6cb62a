/*
 * Runs BackgroundWriter on real C streams: a temporary file that is read back and compared, and
 * /dev/full, where writes fail with ENOSPC. Both streams are unbuffered, so a failure shows in the
 * fwrite of the block that caused it. The writer runs behind its caller, so the file is read only
 * after Drain or the writer's end, and an error is expected from the call after the failed
 * hand-over.
 */
#include "hpglview/output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace hpglview {
namespace {

std::string Contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

OutputBlock Block(std::string_view text) {
  OutputBlock block;
  block += text;
  return block;
}

TEST(BackgroundWriterTest, WritesTheBlocksInOrderAndIsDoneWhenDrained) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::string expected;
  {
    BackgroundWriter writer;
    OutputBlock block;
    for (std::size_t n = 0; n < 50; ++n) {
      // One block is larger than a block's first storage, so storage that grew changes hands.
      const std::size_t size = n == 7 ? kOutputBlockBytes + 100'000 : 1 + n * 997;
      // At n = 7 this is 362144 bytes against 266240 of first storage, so += goes through Grow.
      const std::string bytes(size, static_cast<char>('a' + n % 26));
      block += bytes;
      ASSERT_TRUE(writer.Write(file, block));
      expected += bytes;
      EXPECT_EQ(block.size(), 0u);
      // What the caller writes into the block it got back is none of what is being written.
      char* scribble = block.Room(kOutputBlockBytes);
      std::memset(scribble, '!', kOutputBlockBytes);
      block.Advance(scribble + kOutputBlockBytes);
      block.clear();
    }
    ASSERT_TRUE(writer.Drain());
    // Reading stops at end of file, so the next write may follow without a seek and lands after
    // these bytes.
    EXPECT_EQ(Contents(file), expected);
    OutputBlock end = Block("end");
    ASSERT_TRUE(writer.Write(file, end));  // written before the writer is gone
  }
  EXPECT_EQ(Contents(file), expected + "end");
  std::fclose(file);
}

TEST(BackgroundWriterTest, AFailedBlockIsReportedOnceWithItsError) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr) << "/dev/full";
  std::setvbuf(full, nullptr, _IONBF, 0);
  BackgroundWriter writer;
  OutputBlock block = Block("taken, then found not written");
  EXPECT_TRUE(writer.Write(full, block));
  // Cleared so that ENOSPC can only come from the error the writer kept; errno is per thread.
  errno = 0;
  EXPECT_FALSE(writer.Drain());
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(writer.Drain()) << "the failure was reported";
  block += "a";
  EXPECT_TRUE(writer.Write(full, block));
  block += "b";
  errno = 0;
  EXPECT_FALSE(writer.Write(full, block)) << "the next block reports the one before";
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(block.size(), 0u);
  std::fclose(full);
}

}  // namespace
}  // namespace hpglview
