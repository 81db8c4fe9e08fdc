#include "engine/media/records/snapshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "setupbase/io/path.h"
#include "tests/support/files.h"

namespace test {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> kOldRecords = {{"Installed.cmp", "old components"},
                                                        {"InstallData.1.0", "old record"}};
const std::map<std::string, std::string> kNewRecords = {{"Installed.cmp", "new components"},
                                                        {"InstallData.1.1", "new record"},
                                                        {"UserIntentions_CODE_1.1.xml", "answers"}};

// InstallData at level 1.0, with the snapshot of an upgrade to 1.1 and its final records written.
class Commit : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, content] : kOldRecords) WriteFile(data_ / name, content);
    WriteFile(data_ / "incomplete/InstallData.tmp", "snapshot");
    const ZORInsIO::Path final_records = snapshot::PrepareFinalRecords(install_data_);
    for (const auto& [name, content] : kNewRecords) {
      WriteFile(final_records.GetPath() + '/' + name, content);
    }
  }

  // The entries of InstallData and what each file holds.
  std::map<std::string, std::string> Listing() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(data_.path())) {
      const std::string name = fs::relative(entry.path(), data_.path());
      entries[name] = entry.is_regular_file() ? ReadFile(entry.path()) : "";
    }
    return entries;
  }

  TempDir data_;
  const ZORInsIO::Path install_data_{data_.path()};
};

TEST_F(Commit, PutsTheNewLevelInPlaceOfTheSnapshot) {
  snapshot::CommitFinalRecords(install_data_);
  std::map<std::string, std::string> expected = kNewRecords;
  expected["InstallData.1.0"] = "old record";
  EXPECT_EQ(Listing(), expected);
}

// Whichever record the file system lists first, and so whether the components were replaced by
// then, a failure leaves the level that was there.
TEST_F(Commit, ThatCannotMoveARecordLeavesTheOldLevelAndTheSnapshot) {
  for (const auto& [name, content] : kNewRecords) {
    if (kOldRecords.contains(name)) continue;
    SCOPED_TRACE(name);
    fs::create_directory(data_ / name);
    std::map<std::string, std::string> before = Listing();
    EXPECT_THROW(snapshot::CommitFinalRecords(install_data_), std::exception);
    EXPECT_EQ(Listing(), before);
    fs::remove(data_ / name);
  }
}

TEST_F(Commit, CutShortIsCompletedByTheNextRun) {
  // As a kill leaves it after the first move.
  fs::rename(data_ / "incomplete", data_ / "finishing");
  fs::create_directory(data_ / "finishing/replaced");
  fs::rename(data_ / "Installed.cmp", data_ / "finishing/replaced/Installed.cmp");
  fs::rename(data_ / "finishing/final/Installed.cmp", data_ / "Installed.cmp");
  snapshot::CompleteCommit(install_data_);
  std::map<std::string, std::string> expected = kNewRecords;
  expected["InstallData.1.0"] = "old record";
  EXPECT_EQ(Listing(), expected);
}

TEST(Snapshot, OnlyWhatARunThatInstalledNothingLeavesCountsAsNoInstallation) {
  const struct {
    std::vector<std::string> files;
    bool installed;
  } cases[] = {{{}, false},
               {{"log/run/Everything.log"}, false},
               {{"log/run/Everything.log", "Journal.log", ".Journal.log.tmp"}, false},
               {{"incomplete.new/media.xml", "1.0/CODE/a/root.media/media.xml"}, false},
               {{"log/run/Everything.log", "InstallData.1.0"}, true},
               {{"Installed.cmp"}, true},
               {{"incomplete/InstallData.tmp"}, true},
               {{"finishing/final/Installed.cmp"}, true},
               {{"Journal.log", "UserIntentions_CODE.xml"}, true}};
  for (const auto& [files, installed] : cases) {
    TempDir data;
    for (const std::string& file : files) WriteFile(data / file, "");
    EXPECT_EQ(snapshot::HoldsNoInstallation(ZORInsIO::Path{data.path()}), !installed)
        << testing::PrintToString(files);
  }
}

}  // namespace
}  // namespace test
