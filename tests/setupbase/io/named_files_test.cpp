#include "setupbase/io/named_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace ZORInsIO {
namespace {

TEST(NamedFiles, EveryWordThatAProgramMayTakeForAFileCounts) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> words;
  } cases[] = {
      {{"-W", "ignore", "/t/x.py"}, {"-W", "ignore", "/t/x.py"}},
      // The string that env -S splits, and a shell's -c command.
      {{"-S", "sh  /t/run.sh"}, {"-S", "sh  /t/run.sh", "sh", "/t/run.sh"}},
      {{"-c", "X=1 ./run.sh\targ"}, {"-c", "X=1 ./run.sh\targ", "X=1", "1", "./run.sh", "arg"}},
      {{"--script=/t/run.sh", "a=", ""}, {"--script=/t/run.sh", "/t/run.sh", "a="}},
      // A value glued to an option's letters, as sed -f and make -f take it.
      {{"-n", "-f/t/x.sed", "-sub/x"}, {"-n", "-f/t/x.sed", "/t/x.sed", "-sub/x", "/x"}},
      // What a shell reads as a path: quoted, after a redirection, after the "@" of an argument
      // file, a part of a list, a home folder.
      {{"-c", "sh '/t/run.sh'"}, {"-c", "sh '/t/run.sh'", "sh", "'/t/run.sh'", "/t/run.sh"}},
      {{"</t/in", "2>>/t/log", "@\"/t/opts\""},
       {"</t/in", "/t/in", "2>>/t/log", "/t/log", "@\"/t/opts\"", "@/t/opts", "/t/opts"}},
      {{"for f in /t/*.sh; do $(cat /t/x)|sh; done"},
       {"for f in /t/*.sh; do $(cat /t/x)|sh; done", "for", "f", "in", "/t/*.sh;", "/t/*.sh", "/t",
        "do", "$(cat", "$", "cat", "/t/x)|sh;", "/t/x", "sh", "done"}},
      {{"-cp", "/usr/share:/t/lib:rel"}, {"-cp", "/usr/share:/t/lib:rel", "/usr/share", "/t/lib"}},
      {{"PATH=/t/bin:/bin"}, {"PATH=/t/bin:/bin", "/t/bin:/bin", "/t/bin", "/bin"}},
      {{"~/x", "~no-such-user-here/x"}, {"~/x", "/home/t/x", "~no-such-user-here/x"}},
  };
  setenv("HOME", "/home/t", /*overwrite=*/1);
  for (const auto& [arguments, words] : cases) {
    EXPECT_THAT(FileWords(arguments), testing::ElementsAreArray(words)) << arguments.back();
  }
}

TEST(NamedFiles, ARelativeWordIsTakenFromTheWorkingFolderAndABareOneOnlyWhereItStands) {
  const std::filesystem::path folder =
      std::filesystem::path{testing::TempDir()} / ("named-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream{folder / "run.sh"} << "#!/bin/sh\n";
  const std::string here = folder.string();
  const struct {
    const char* word;
    std::optional<std::string> path;
  } cases[] = {
      {"/t/x", "/t/x"},
      {"run.sh", here + "/run.sh"},
      {"sub/missing.sh", here + "/sub/missing.sh"},
      {"missing.sh", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [word, path] : cases) EXPECT_EQ(NamedPath(word, here), path) << word;
  EXPECT_EQ(NamedPath("run.sh", ""), std::nullopt);
  std::filesystem::remove_all(folder);
}

TEST(NamedFiles, AGlobNamesWhatItMatchesOrTheFolderWhereAMatchWouldBeMade) {
  const std::filesystem::path folder =
      std::filesystem::path{testing::TempDir()} / ("globbed-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "sub");
  for (const char* name : {"run.sh", "rest.sh", "sub/x"}) std::ofstream{folder / name};
  const std::string here = folder.string();
  const struct {
    std::string word;
    std::vector<std::string> words;
  } cases[] = {
      {here + "/r*.sh", {here + "/r*.sh", here + "/rest.sh", here + "/run.sh"}},
      {here + "/s?b/[xy]", {here + "/s?b/[xy]", here + "/sub/x"}},
      {here + "/q*.sh", {here + "/q*.sh", here}},
      {here + "/q*/x", {here + "/q*/x", here}},
      // A relative pattern is matched in the working folder, as the shell started there does.
      {"r*.sh", {"r*.sh", here + "/rest.sh", here + "/run.sh"}},
      {"'sub/*'", {"'sub/*'", "sub/*", here + "/sub/x"}},
      {"q*.sh", {"q*.sh", here}},
      {"sub/q*", {"sub/q*", here + "/sub"}},
      // Neither a variable nor the test command is a pattern.
      {"$?", {"$?"}},
      {"[", {"["}},
  };
  for (const auto& [word, words] : cases) {
    EXPECT_THAT(FileWords({word}, here), testing::ElementsAreArray(words)) << word;
  }
  EXPECT_THAT(FileWords({"r*.sh"}), testing::ElementsAre("r*.sh"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ZORInsIO
