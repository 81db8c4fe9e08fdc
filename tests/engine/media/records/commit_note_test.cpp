#include "engine/media/records/commit_note.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/vocabulary/version.h"
#include "setupbase/io/path.h"
#include "tests/support/files.h"

namespace test {
namespace {

TEST(CommitNote, GivesTheLevelAndWhereTheAdministratorsFilesAreKept) {
  TempDir install_data;
  const ZORInsIO::Path folder{install_data.path()};
  EXPECT_FALSE(commit_note::FindUnfinished(folder));

  commit_note::Write(folder, *ZORInsVersion::Parse("1.1"), ZORInsIO::Path{"/t/log/run/Saved"});
  const std::optional<commit_note::Unfinished> written = commit_note::FindUnfinished(folder);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->level.GetText(), "1.1");
  ASSERT_TRUE(written->kept_files);
  EXPECT_EQ(written->kept_files->GetPath(), "/t/log/run/Saved");

  // A note of one line names no folder.
  WriteFile(install_data / "committing", "2.0\n");
  const std::optional<commit_note::Unfinished> older = commit_note::FindUnfinished(folder);
  ASSERT_TRUE(older);
  EXPECT_EQ(older->level.GetText(), "2.0");
  EXPECT_FALSE(older->kept_files);
}

TEST(CommitNote, CompletingListsTheFolderOfTheAdministratorsFilesOnceAndOnlyWhenItIsThere) {
  TempDir target;
  const ZORInsIO::Path install_data{target / "InstallData"};
  WriteFile(target / "InstallData/Installed.cmp", "<Components/>");
  std::filesystem::create_directories(target / "InstallData/log/one/SavedFiles");
  std::filesystem::create_directories(target / "InstallData/log/two/SavedFiles");
  const ZORInsVersion level = *ZORInsVersion::Parse("1.1");
  const auto kept = [&](const char* run) {
    return ZORInsIO::Path{install_data + "log" + run + "SavedFiles"};
  };
  // A killed commit is completed again; one that kept nothing names a folder that is not there.
  for (const char* run : {"one", "one", "none", "two"}) {
    WriteFile(target / "InstallData/committing", "1.1\n");
    EXPECT_TRUE(commit_note::Complete(install_data, level, kept(run))) << run;
  }
  EXPECT_EQ(commit_note::ListFoldersOfKeptFiles(install_data),
            (std::vector<ZORInsIO::Path>{kept("one"), kept("two")}));
}

}  // namespace
}  // namespace test
