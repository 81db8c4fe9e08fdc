#include "system/trace/rotation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

Files FilesIn(const std::string& folder) {
  Files files;
  for (const auto& entry : fs::directory_iterator{folder})
    if (entry.is_regular_file()) files[entry.path().filename()] = test::ReadFile(entry.path());
  return files;
}

TEST(TraceRotation, FillsTheCopiesAndThenReplacesThemInTurn) {
  const test::TempDir root;
  const std::string folder = root / "with.dot";
  fs::create_directory(folder);
  ZORSysTraceRotate rotation{folder + "/t", 4, 3};
  for (const char* text : {"too long", "bbb", "cc", "cc", "ddd", "eee", "fff"})
    rotation.Write(text);
  EXPECT_EQ(FilesIn(folder),
            (Files{{"t", "fff"}, {"t.1", "ddd"}, {"t.2", "eee"}, {"t.3", "cccc"}}));
}

TEST(TraceRotation, PadsTheIndexToTheCount) {
  const struct {
    int count;
    const char* copy;
  } cases[] = {
      {0, "trace.1.log"}, {10, "trace.1.log"}, {12, "trace.01.log"}, {101, "trace.001.log"}};
  for (const auto& [count, copy] : cases) {
    const test::TempDir folder;
    std::string reported;
    const auto report = [&reported](const std::string& path) { reported = path; };
    ZORSysTraceRotate(folder / "trace.log", 0, count, report, /*rotate_at_end=*/true).Write("x");
    EXPECT_EQ(FilesIn(folder.path()), (Files{{copy, "x"}}));
    EXPECT_EQ(reported, folder / copy);
  }
}

TEST(TraceRotation, ResumesAtTheOldestCopy) {
  const test::TempDir folder;
  for (const char* name : {"t", "t.1", "t.2", "t.3"}) test::WriteFile(folder / name, name);
  fs::last_write_time(folder / "t.2", fs::file_time_type::clock::now() - std::chrono::hours{1});
  ZORSysTraceRotate(folder / "t", 3, 3).Write("new");
  EXPECT_EQ(FilesIn(folder.path()),
            (Files{{"t", "new"}, {"t.1", "t.1"}, {"t.2", "t"}, {"t.3", "t.3"}}));
}

TEST(TraceRotation, KeepsAppendingWhenTheFileCannotBeMoved) {
  const test::TempDir folder;
  test::WriteFile(folder / "t.1/in-the-way", "");
  ZORSysTraceRotate rotation{folder / "t", 4, 1};
  EXPECT_EQ(rotation.Write("aaa"), 3);
  EXPECT_EQ(rotation.Write("bbb"), 3);
  EXPECT_EQ(test::ReadFile(folder / "t"), "aaabbb");
}

}  // namespace
