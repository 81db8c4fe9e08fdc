#include "setupbase/text/streams.h"

#include "tests/setupbase/scratch_test.h"
#include "tests/setupbase/thrown_text.h"

namespace ZORInsIO {
namespace {

using Streams = test::ScratchTest;
using test::ReadFile;
using test::ThrownText;

TEST_F(Streams, EmptyOrExtendAFile) {
  GetOutputFileStream("file") << "dropped";
  GetOutputFileStream("file", std::ios::binary) << "a\r\n";
  GetOutputFileStream(Path{"file"}, std::ios::app) << " b\r\n";
  std::ifstream input = GetInputFileStream(Path{"file"});
  std::string line;
  EXPECT_TRUE(GetLine(input, line));
  EXPECT_EQ(InputStreamToString(input), " b\r\n");
  EXPECT_EQ(InputStreamToString(input), "");
  EXPECT_TRUE(GetInputFileStream("missing").fail());
}

TEST_F(Streams, LinesLoseOneCarriageReturn) {
  test::WriteFile("./file", "a\r\n\nb\rc\r\r\nlast");
  EXPECT_EQ(ReadLines("file"), (std::vector<std::string>{"a", "", "b\rc\r", "last"}));
}

TEST_F(Streams, ReplaceInLinesRewritesOnlyWhenSomethingMatches) {
  const std::string original = "\r\nx=1\r\nx=x\r\n";
  test::WriteFile("dir/file", original);
  EXPECT_EQ(ReplaceInLines("dir/file", "z", "y"), 0);
  EXPECT_EQ(ReplaceInLines("missing", "", "y"), 0);
  EXPECT_EQ(ReadFile("dir/file"), original);
  EXPECT_EQ(ReplaceInLines("dir\\file", "x", "xx"), 3);
  EXPECT_EQ(ReadFile("dir/file"), "\r\nxx=1\r\nxx=xx\r\n");
  EXPECT_EQ(Listing("dir"), "file ");
}

TEST_F(Streams, ReplaceInLinesKeepsEachLineItsEnd) {
  const struct {
    const char *before, *after;
  } cases[] = {{"one\ntwo\n", "one\nTWO\n"},
               {"one\ntwo", "one\nTWO"},
               {"two\r\none\n\n", "TWO\r\none\n\n"},
               {"tw\no", "tw\no"}};
  for (const auto& [before, after] : cases) {
    test::WriteFile("./file", before);
    ReplaceInLines("file", "two", "TWO");
    EXPECT_EQ(ReadFile("file"), after) << before;
  }
}

TEST_F(Streams, ReplaceInLinesNamesTheFileThatFailed) {
  Shell("mkdir dir; echo a > dir/file; chmod 555 dir");
  const struct {
    const char *file, *reason;
  } cases[] = {{"", "Filename is empty"},
               {"no\\file", "Failed to read no/file (open: No such file or directory)"},
               {"dir", "Failed to read dir (read: Is a directory)"},
               {"dir/file", "Failed to write dir/file_TmpRIL (open: Permission denied)"}};
  for (const auto& [file, reason] : cases) {
    EXPECT_EQ(ThrownText(ReplaceInLines, file, "a", "b", false),
              std::string{"ZORInsIO::ReplaceInLines: "} + reason + "\nReplaced: a\nReplacing: b");
  }
}

}  // namespace
}  // namespace ZORInsIO
