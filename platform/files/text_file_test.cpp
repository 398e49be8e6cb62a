#include "platform/files/text_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/fakes/fake_devices.h"
#include "platform/runtime.h"

namespace platform {
namespace {

class TextFileTest : public fake::FakeDevicesTest {
 protected:
  void OpenWith(std::string bytes) {
    files_.Put("in.txt", std::move(bytes));
    file_.Assign("in.txt");
    file_.Reset();
    ASSERT_EQ(file_.TakeStatus(), 0);
  }
  TextFile file_;
};

TEST_F(TextFileTest, LineEndsAreCrLfOrCrButNeverLfAlone) {
  OpenWith("one\r\ntwo\rthree\nstill three\r\n");
  EXPECT_EQ(file_.ReadLine(), "one");
  EXPECT_EQ(file_.ReadLine(), "two");
  EXPECT_EQ(file_.ReadLine(), "three\nstill three");
  EXPECT_TRUE(file_.Eof());
  EXPECT_EQ(file_.ReadLine(), "");  // a line read at the end is empty
  EXPECT_EQ(file_.TakeStatus(), 0);
}

TEST_F(TextFileTest, CtrlZEndsTheFile) {
  OpenWith("title\r\n\x1A" "after\r\n");
  EXPECT_EQ(file_.ReadLine(), "title");
  EXPECT_TRUE(file_.Eof());
  EXPECT_EQ(file_.ReadLine(), "");
  EXPECT_DOUBLE_EQ(file_.ReadReal(), 0.0);
  OpenWith("ab\x1A" "cd");
  EXPECT_EQ(file_.ReadLine(), "ab");
  EXPECT_TRUE(file_.Eof());
}

TEST_F(TextFileTest, LongLinesKeep255CharactersAndSkipTheRest) {
  // Longer than a read buffer too, so the skip crosses buffer boundaries.
  OpenWith(std::string(TextFile::kReadBufferSize + 300, 'x') + "\r\nnext\r\n");
  EXPECT_EQ(file_.ReadLine(), std::string(255, 'x'));
  EXPECT_EQ(file_.ReadLine(), "next");
}

TEST_F(TextFileTest, NumberTokensSpanBlanksTabsAndLines) {
  OpenWith(" 21.5\t-3\r\n  4e1\r\n+0.25 rest of line\r\n7\r\n");
  EXPECT_DOUBLE_EQ(file_.ReadReal(), 21.5);
  EXPECT_DOUBLE_EQ(file_.ReadReal(), -3.0);
  EXPECT_DOUBLE_EQ(file_.ReadReal(), 40.0);
  EXPECT_DOUBLE_EQ(file_.ReadReal(), 0.25);
  file_.SkipLine();
  EXPECT_DOUBLE_EQ(file_.ReadReal(), 7.0);
  EXPECT_EQ(file_.TakeStatus(), 0);
  EXPECT_DOUBLE_EQ(file_.ReadReal(), 0.0);  // at the end: 0, and no failure
  EXPECT_EQ(file_.TakeStatus(), 0);
}

TEST_F(TextFileTest, EndTestDoesNotSkipBlanksOrLineEnds) {
  OpenWith("1 \r\n");
  EXPECT_DOUBLE_EQ(file_.ReadReal(), 1.0);
  EXPECT_FALSE(file_.Eof());
  file_.SkipLine();
  EXPECT_TRUE(file_.Eof());
}

TEST_F(TextFileTest, MalformedTokensSetStatus106AndTellWhere) {
  OpenWith("title\r\n1 2,5 3\r\n");
  file_.SkipLine();
  EXPECT_DOUBLE_EQ(file_.ReadReal(), 1.0);
  file_.ReadReal();
  EXPECT_EQ(file_.Status(), kInvalidNumericFormat);
  EXPECT_HALTS_WITH(CheckIo(file_, "read number"), 106);
  EXPECT_NE(console_.Screen().find("Runtime error 106 at in.txt:2:6 (read number)."),
            std::string::npos)
      << console_.Screen();
}

TEST_F(TextFileTest, OverlongTokensAreMalformedWhereverTheyStand) {
  // In the middle of the buffer, across its end, and cut off by the physical end of the file.
  for (const std::size_t length : {std::size_t{4097}, std::size_t{5000}, std::size_t{70000}}) {
    for (const char* after : {"\r\n1\r\n", ""}) {
      const std::string token = "0" + std::string(length - 2, '0') + "1";
      SCOPED_TRACE(std::to_string(length) + (*after != 0 ? " before a line end" : " at the end"));
      OpenWith(token + after);
      file_.ReadReal();
      EXPECT_EQ(file_.TakeStatus(), kInvalidNumericFormat);
      OpenWith(token + after);
      file_.ReadInteger();
      EXPECT_EQ(file_.TakeStatus(), kInvalidNumericFormat);
    }
  }
  OpenWith(std::string(4095, '0') + "1");  // the longest token there may be
  EXPECT_EQ(file_.ReadReal(), 1.0);
  EXPECT_EQ(file_.TakeStatus(), 0);
}

TEST_F(TextFileTest, ShortDecimalsAreReadExactlyInTenthsAndOtherFormsAsTheyAre) {
  // A numbers line of four short decimals is read at once; a line with any other token, a
  // line end among the four or a byte that is no blank in front of one is not touched, and
  // token by token every token reads as ReadReal reads it.
  const struct {
    std::string_view line;
    bool at_once;
    std::array<std::int32_t, 4> tenths;  // when at once
    std::uint64_t column;                // after them
  } kCases[] = {
      {"22.2 18.0 -0.9 32.7\r\n", true, {222, 180, -9, 327}, 20},
      {"\t+5  -0\t0 12345678.9 rest\r\n", true, {50, 0, 0, 123456789}, 21},
      {"1 2 3 4\x1A", true, {10, 20, 30, 40}, 8},
      {"1 2 3 22.25\r\n", false, {}, 1},
      {"1 2 3 123456789\r\n", false, {}, 1},
      {"1 2 3 .5\r\n", false, {}, 1},
      {"1 2 3 5.\r\n", false, {}, 1},
      {"1 2 3 1e1\r\n", false, {}, 1},
      {"1 2 3 -\r\n", false, {}, 1},
      {"1 2 3 1,5\r\n", false, {}, 1},
      {"1 2\r\n3 4\r\n", false, {}, 1},
      {"1 2\x01" "3 4\r\n", false, {}, 1},
      {"1 2 3 4", false, {}, 1},  // the last token may go on: the file's end decides
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.line));
    OpenWith(std::string(c.line));
    EXPECT_FALSE(file_.Eof());  // the first bytes in the buffer
    std::array<std::int32_t, 4> tenths{};
    EXPECT_EQ(file_.ReadShortDecimals(tenths), c.at_once);
    if (c.at_once) {
      EXPECT_EQ(tenths, c.tenths);
    }
    EXPECT_EQ(file_.ColumnNumber(), c.column);
    OpenWith(std::string(c.line));
    EXPECT_FALSE(file_.Eof());
    EXPECT_EQ(file_.SkipShortDecimals(4), c.at_once);  // checked, not kept
    EXPECT_EQ(file_.ColumnNumber(), c.column);
    for (int i = 0; i < 4; ++i) {
      std::int32_t one = 0;
      double value = 0.0;
      OpenWith(std::string(c.line));
      for (int skip = 0; skip < i; ++skip) file_.ReadReal();
      const double expected = file_.ReadReal();
      const int expected_status = file_.TakeStatus();
      const std::uint64_t expected_column = file_.ColumnNumber();
      OpenWith(std::string(c.line));
      for (int skip = 0; skip < i; ++skip) file_.ReadReal();
      if (file_.ReadTenths(one, value)) value = one / 10.0;
      EXPECT_EQ(value, expected) << "token " << i;
      EXPECT_EQ(file_.TakeStatus(), expected_status) << "token " << i;
      EXPECT_EQ(file_.ColumnNumber(), expected_column) << "token " << i;
    }
  }
}

TEST_F(TextFileTest, TheCommonNumbersLineIsReadWholeAsTheTokensReadIt) {
  // Four readings [-]digits.digit with blanks around them and CR LF are read at once, and
  // leave the reader where four ReadReal and a SkipLine leave it; any other line is not
  // touched and is left to the token readers.
  const struct {
    std::string_view line;
    bool at_once;
    std::array<std::int32_t, 4> tenths;  // when at once
  } kCases[] = {
      {"22.2 18.0 -0.9 32.7\r\nnext\r\n", true, {222, 180, -9, 327}},
      {"  -0.0 123456.7   1.5 -99.9  \r\n", true, {0, 1234567, 15, -999}},
      {"1.0 2.0 3.0 -654321.0\r\n", true, {10, 20, 30, -6543210}},
      {"1.0 2.0 3.0 1234567.0\r\n", false, {}},  // 7 digits before the point
      {"1.0 2.0 3.0\r\n", false, {}},
      {"1.0 2.0 3.0 4.0 5.0\r\n", false, {}},
      {"1.0 2.0 3.0 4\r\n", false, {}},
      {"1.0 2.0 3.0 4.\r\n", false, {}},
      {"1.0 2.0 3.0 .4\r\n", false, {}},
      {".1 2.0 3.0 4.0\r\n", false, {}},
      {"1.0 2.0 3.0 4.25\r\n", false, {}},
      {"1.0 2.0 3.0 4.2.5\r\n", false, {}},
      {"1.0 2.0 3.0 -.5\r\n", false, {}},
      {"1.0 2.0 3.0 --1.5\r\n", false, {}},
      {"1.0 2.0 3.0 1-.5\r\n", false, {}},
      {"1.0 2.0 3.0 1.-5\r\n", false, {}},
      {"1.0 2.0 3.0 1.5-\r\n", false, {}},
      {"1.0 2.0 3.0 - 1.5\r\n", false, {}},
      {"1.0 2.0 3.0 +1.5\r\n", false, {}},  // read one by one, to the same values
      {"1.0\t2.0 3.0 4.0\r\n", false, {}},
      {"1.0 2.0 3.0 4.0 x\r\n", false, {}},
      {"1.0 2.0 3.0 4.0\r", false, {}},      // a CR alone ends the line
      {"1.0 2.0 3.0 4.0\rx\n", false, {}},
      {"1.0 2.0 3.0 4.0\r\n", true, {10, 20, 30, 40}},  // the LF is the file's last byte
      {"1.0 2.0 3.0 4.0\x1A", false, {}},
      {"1.0 2.0\r\n3.0 4.0\r\n", false, {}},
      {"1.0 2.0 3.0 4.0        padding up to the window\r\n", false, {}},
      {"1.0 2.0 3.0 4.0", false, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.line));
    std::array<double, 4> expected{};
    OpenWith(std::string(c.line));
    for (double& value : expected) value = file_.ReadReal();
    file_.SkipLine();
    const int expected_status = file_.TakeStatus();
    const std::uint64_t line = file_.LineNumber();
    const std::uint64_t column = file_.ColumnNumber();
    for (const bool keep : {true, false}) {
      OpenWith(std::string(c.line));
      EXPECT_FALSE(file_.Eof());  // the first bytes in the buffer
      std::array<std::int32_t, 4> tenths{};
      EXPECT_EQ(keep ? file_.ReadFourTenthsLine(tenths) : file_.SkipFourTenthsLine(), c.at_once);
      if (!c.at_once) {
        EXPECT_EQ(file_.LineNumber(), 1u);
        EXPECT_EQ(file_.ColumnNumber(), 1u);
        continue;
      }
      EXPECT_EQ(expected_status, 0);
      EXPECT_EQ(file_.LineNumber(), line);
      EXPECT_EQ(file_.ColumnNumber(), column);
      if (keep) {
        EXPECT_EQ(tenths, c.tenths);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(tenths[i] / 10.0, expected[i]) << i;
      }
    }
  }
}

TEST_F(TextFileTest, ANumbersLineAtTheBufferEndIsLeftToTheTokenReaders) {
  // The line ends `cut` bytes beyond the first buffer: read token by token unless it lies
  // wholly in one buffer. The line after it is read at once again.
  const std::string_view line = "12.5 -3.5 7.0 8.0\r\n";
  for (std::size_t cut = 0; cut <= line.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string before(TextFile::kReadBufferSize - line.size() + cut - 2, 'x');
    OpenWith(before + "\r\n" + std::string(line) + std::string(line));
    file_.SkipLine();
    EXPECT_FALSE(file_.Eof());
    std::array<std::int32_t, 4> tenths{};
    const bool at_once = file_.ReadFourTenthsLine(tenths);
    EXPECT_EQ(at_once, cut == 0 || cut == line.size());
    if (!at_once) {
      for (int i = 0; i < 4; ++i) file_.ReadReal();
      file_.SkipLine();
    }
    EXPECT_FALSE(file_.Eof());  // the next buffer, when the line ended at this one's end
    EXPECT_TRUE(file_.ReadFourTenthsLine(tenths));
    EXPECT_EQ(tenths, (std::array<std::int32_t, 4>{125, -35, 70, 80}));
    EXPECT_EQ(file_.LineNumber(), 4u);
    EXPECT_EQ(file_.TakeStatus(), 0);
  }
}

TEST_F(TextFileTest, AShortDecimalCutByTheBufferEndIsReadWhole) {
  // The buffer ends inside the second token: it is read the careful way, as one token.
  const std::string before(TextFile::kReadBufferSize - 6, ' ');
  OpenWith(before + "12.5 -3.5 7 8\r\n");
  EXPECT_FALSE(file_.Eof());
  std::array<std::int32_t, 4> tenths{};
  EXPECT_FALSE(file_.ReadShortDecimals(tenths));
  std::int32_t one = 0;
  double value = 0.0;
  EXPECT_TRUE(file_.ReadTenths(one, value));
  EXPECT_EQ(one, 125);
  EXPECT_FALSE(file_.ReadTenths(one, value));
  EXPECT_EQ(value, -3.5);
  EXPECT_TRUE(file_.ReadShortDecimals(std::span(tenths).first(2)));
  EXPECT_EQ(tenths[0], 70);
  EXPECT_EQ(tenths[1], 80);
  EXPECT_EQ(file_.TakeStatus(), 0);
}

TEST_F(TextFileTest, IntegersInDecimalAndHex) {
  OpenWith("$7FFF -12\r\n");
  EXPECT_EQ(file_.ReadInteger(), 0x7FFF);
  EXPECT_EQ(file_.ReadInteger(), -12);
  EXPECT_EQ(file_.TakeStatus(), 0);
}

TEST_F(TextFileTest, ResetReadsAgainFromTheStart) {
  OpenWith("first\r\nsecond\r\n");
  EXPECT_EQ(file_.ReadLine(), "first");
  file_.Reset();
  EXPECT_EQ(file_.ReadLine(), "first");
  EXPECT_EQ(file_.LineNumber(), 2u);
}

TEST_F(TextFileTest, ReadErrorsAndMissingFilesGiveTheSystemsErrorCode) {
  files_.Put("in.txt", std::string(100, 'a') + "\r\n");
  files_.FailReadAfter("in.txt", 0, EIO);
  file_.Assign("in.txt");
  file_.Reset();
  EXPECT_EQ(file_.TakeStatus(), 0);
  file_.ReadLine();
  EXPECT_EQ(file_.TakeStatus(), EIO);
  file_.Assign("missing.txt");
  file_.Reset();
  EXPECT_EQ(file_.TakeStatus(), ENOENT);
  file_.ReadLine();
  EXPECT_EQ(file_.TakeStatus(), kFileNotOpenForInput);
}

TEST_F(TextFileTest, WritesCrLfLinesInWholeBuffers) {
  file_.Assign("out.plt");
  file_.Rewrite();
  file_.WriteLine("PU;");
  file_.Write("IN;");
  EXPECT_EQ(files_.Get("out.plt"), "");  // still buffered
  file_.Close();
  EXPECT_EQ(file_.TakeStatus(), 0);
  EXPECT_EQ(files_.Get("out.plt"), "PU;\r\nIN;");

  file_.Rewrite();
  const std::string line(1000, 'x');
  for (int i = 0; i < 200; ++i) file_.WriteLine(line);
  file_.Close();
  const auto& sizes = files_.WriteSizes();
  ASSERT_GE(sizes.size(), 4u);
  for (std::size_t i = 1; i + 1 < sizes.size(); ++i) {
    EXPECT_EQ(sizes[i], TextFile::kWriteBufferSize);
  }
  EXPECT_EQ(files_.Get("out.plt")->size(), 200u * 1002u);
}

TEST_F(TextFileTest, AFileEmptiedLaterKeepsItsBytesUntilTheFirstWrite) {
  files_.Put("kept.plt", "last week");
  file_.Assign("kept.plt");
  file_.Rewrite(Emptying::kLater);
  file_.Close();
  EXPECT_EQ(file_.TakeStatus(), 0);
  EXPECT_EQ(files_.Get("kept.plt"), "last week");

  files_.Put("new.plt", "last week, longer than the new text");
  file_.Assign("new.plt");
  file_.Rewrite(Emptying::kLater);
  EXPECT_EQ(files_.Get("new.plt"), "last week, longer than the new text");
  file_.Write("IN;");
  EXPECT_EQ(files_.Get("new.plt"), "") << "emptied at the first write";
  file_.WriteLine("PU;");
  file_.Close();
  EXPECT_EQ(file_.TakeStatus(), 0);
  EXPECT_EQ(files_.Get("new.plt"), "IN;PU;\r\n");
}

TEST_F(TextFileTest, AFullDiskGives101AndKeepsOnlyWhatWasWrittenOut) {
  file_.Assign("out.plt");
  file_.Rewrite();
  files_.FillDiskAfter(TextFile::kWriteBufferSize + 10);
  const std::string line(100, 'y');
  int lines = 0;
  while (file_.Status() == 0 && lines < 10000) {
    file_.WriteLine(line);
    ++lines;
  }
  EXPECT_EQ(file_.Status(), kDiskFull);
  EXPECT_EQ(files_.Get("out.plt")->size(), TextFile::kWriteBufferSize + 10);
  // The failure shows at the line that filled the second buffer.
  EXPECT_EQ(static_cast<std::size_t>(lines), 2 * TextFile::kWriteBufferSize / 102 + 1);
  file_.WriteLine("more");
  EXPECT_EQ(files_.Get("out.plt")->size(), TextFile::kWriteBufferSize + 10);
}

TEST_F(TextFileTest, WritingAFileThatIsNotOpenGives105AndWritesNothing) {
  file_.Assign("never.plt");
  file_.WriteLine("PU;");
  EXPECT_EQ(file_.TakeStatus(), kFileNotOpenForOutput);
  EXPECT_FALSE(files_.Exists("never.plt"));
}

TEST_F(TextFileTest, CloseReportsTheFullDiskOfTheLastBufferAndCloseErrors) {
  file_.Assign("out.plt");
  file_.Rewrite();
  files_.FillDiskAfter(2);
  file_.WriteLine("PU;");
  EXPECT_EQ(file_.TakeStatus(), 0);
  file_.Close();
  EXPECT_EQ(file_.TakeStatus(), kDiskFull);
  EXPECT_EQ(files_.Get("out.plt"), "PU");

  fake::FakeFileSystem other;
  devices_.files = &other;
  Install(devices_);
  other.FailClose(EIO);
  file_.Rewrite();
  file_.Close();
  EXPECT_EQ(file_.TakeStatus(), EIO);
}

}  // namespace
}  // namespace platform
