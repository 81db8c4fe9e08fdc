#include "engine/media/records/kept_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "setupbase/io/path.h"
#include "tests/engine/core/logged_test.h"
#include "tests/support/files.h"

namespace test {
namespace {

class KeptFiles : public testing::Test {
 protected:
  void SetUp() override {
    WriteFile(target_ / "etc/server.ini", "port=80");
    WriteFile(target_ / "InstallData/log/run/Everything.log", "");
    kept_files::Report(ZORInsIO::Path{target_.path()}, log_folder_);
  }

  bool HoldsOnlyKeptFiles() const {
    return kept_files::HoldsOnlyKeptFiles(ZORInsIO::Path{target_.path()});
  }

  TempDir target_;
  const std::string log_folder_ = target_ / "InstallData/log/run";
};

TEST_F(KeptFiles, AreWhatTheUninstallationLeft) {
  EXPECT_EQ(ReadFile(log_folder_ + "/KeptFiles.txt"), "etc\netc/server.ini\n");
  EXPECT_TRUE(HoldsOnlyKeptFiles());
  WriteFile(target_ / "etc/other.ini", "");
  EXPECT_FALSE(HoldsOnlyKeptFiles());
}

TEST_F(KeptFiles, ComeOnlyFromAListThatNobodyElseMayChange) {
  ASSERT_EQ(chmod((log_folder_ + "/KeptFiles.txt").c_str(), 0646), 0);
  EXPECT_FALSE(HoldsOnlyKeptFiles());
}

class UnwrittenKeptFiles : public LoggedTest {};

TEST_F(UnwrittenKeptFiles, AreNamedWithWhyAndTheFolderCountsAsNotEmpty) {
  const TempDir target;
  WriteFile(target / "etc/server.ini", "port=80");
  EXPECT_NO_THROW(kept_files::Report(ZORInsIO::Path{target.path()}, target / "missing"));
  EXPECT_THAT(ReadLog("Errors.log"),
              testing::HasSubstr("Cannot write into " + (target / "missing/KeptFiles.txt")));
  EXPECT_FALSE(kept_files::HoldsOnlyKeptFiles(ZORInsIO::Path{target.path()}));
}

}  // namespace
}  // namespace test
