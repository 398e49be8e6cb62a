#include "hpglview/output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace hpglview {
namespace {

std::string Contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

TEST(BackgroundWriterTest, WritesTheBlocksInOrderAndIsDoneWhenDrained) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::string expected;
  {
    BackgroundWriter writer;
    for (std::size_t block = 0; block < 50; ++block) {
      // Each block is overwritten as soon as it is handed over: the writer keeps a copy.
      std::string bytes(1 + block * 997, static_cast<char>('a' + block % 26));
      ASSERT_TRUE(writer.Write(file, bytes));
      expected += bytes;
      bytes.assign(bytes.size(), '!');
    }
    ASSERT_TRUE(writer.Drain());
    EXPECT_EQ(Contents(file), expected);
    ASSERT_TRUE(writer.Write(file, "end"));  // written before the writer is gone
  }
  EXPECT_EQ(Contents(file), expected + "end");
  std::fclose(file);
}

TEST(BackgroundWriterTest, AFailedBlockIsReportedOnceWithItsError) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr) << "/dev/full";
  std::setvbuf(full, nullptr, _IONBF, 0);
  BackgroundWriter writer;
  EXPECT_TRUE(writer.Write(full, "taken, then found not written"));
  errno = 0;
  EXPECT_FALSE(writer.Drain());
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(writer.Drain()) << "the failure was reported";
  EXPECT_TRUE(writer.Write(full, "a"));
  errno = 0;
  EXPECT_FALSE(writer.Write(full, "b")) << "the next block reports the one before";
  EXPECT_EQ(errno, ENOSPC);
  std::fclose(full);
}

}  // namespace
}  // namespace hpglview
