#include "engine/actions/files/file_action.h"

#include <gmock/gmock.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/actions/files/installed_files.h"
#include "engine/core/ui/communication.h"
#include "platform/zip/archive.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/sha256.h"
#include "setupbase/xml/element.h"
#include "tests/engine/actions/files/action_fixture.h"
#include "tests/engine/actions/files/bundle_content.h"

namespace {

using test::EntryOf;
using test::ReadFile;
using test::TakeQueuedMessages;
using test::WriteFile;
using testing::Contains;
using testing::ElementsAre;
using testing::StartsWith;
using ZORInsEnum::InstallMode;

constexpr ResultCode kSuccess = 0x1680000;
constexpr ResultCode kError = 0x1680002;
constexpr ResultCode kException = 0x1400003;
constexpr char kFeature[] = R"(CODE\test\Server)";

// The volume names a file's content by its digest, as a media does.
struct Row {
  std::string dest;
  std::string content;
  bool in_bundle = false;
  std::string feature_id = "1";
};
using Rows = std::vector<Row>;

// The table has neither column types nor an index.
void WriteDatabase(const std::string& folder, const Rows& rows) {
  std::string commands =
      "CREATE TABLE TargetDir (targetid, variable);"
      "CREATE TABLE Files (featureid, dest, mode, size, time, hash, targetid, bundle, doNotCheck);";
  for (const Row& row : rows) {
    commands += "INSERT INTO Files VALUES (" + row.feature_id + ", '" + row.dest + "', 644, " +
                std::to_string(row.content.size()) + ", 0, '" +
                ZORInsHash::SHA256::GetHash(row.content) + "', NULL, " +
                std::to_string(row.in_bundle) + ", NULL);";
  }
  const std::string path = folder + "/media.db";
  WriteFile(path, "");
  sqlite3* database = nullptr;
  sqlite3_open(path.c_str(), &database);
  EXPECT_EQ(sqlite3_exec(database, commands.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(database);
}

void WriteVolume(const std::string& volume, const Rows& rows) {
  const std::string path = volume + "/CAFS/CODE/test/Server.zip";
  WriteFile(path, "");
  VEKSysZipFile archive;
  ASSERT_EQ(archive.OpenZip(path, ZipMode::kAdd), kOk);
  for (const Row& row : rows) {
    archive.StartEntry({ZORInsHash::SHA256::GetHash(row.content), row.content.size(), {}, 0});
    archive.AddBufferInZip(row.content);
    archive.EndEntry();
  }
}

class FileAction : public test::ScratchActionTest {
 protected:
  // Starts a run of a media of level 1.0 that holds `rows`, and gives the feature's file action.
  std::shared_ptr<ZORInsAction> Start(const Rows& rows,
                                      InstallMode mode = InstallMode::FirstInstall) {
    WriteDatabase(media_, rows);
    WriteVolume(media_, rows);
    setenv("ZORAdmInstCurrentMediaDir", media_.c_str(), 1);
    const std::string feature = kFeature;
    ZORInsDB& state =
        test::StartRun("<Variables>" + Fixed("TARGET_PATH", target_path_) +
                           "<SelectProduct name='SelectProduct'><Item name='" + feature +
                           "' value='true'/>"
                           "</SelectProduct></Variables>",
                       "<Feature name='" + feature + "' featureId='" + feature_id_ + "'/>", mode);
    state.GetMedia()->SetMediaDB(media_ + "/media.db");
    return MakeAction("<FileAction/>", kFeature);
  }

  // Puts `rows` into the target and records them as the product's files at `level`.
  void InstallLevel(const std::string& level, const Rows& rows) {
    ASSERT_EQ(Start(rows)->Execute(), kSuccess);
    ZORInsAction::CloseBackupArchives();
    const std::string records = target_ + "/InstallData/";
    const std::string component = "<Component name='" + std::string{kFeature} + "' media='old' ";
    WriteFile(records + "Installed.cmp", "<Components><Type name='CODE'>" + component +
                                             "version='" + level + "'/></Type></Components>");
    WriteFile(records + "InstallData." + level,
              "<InstallData version='2' complete='true' level='" + level + "'><Installed>" +
                  component + "type='CODE'>1,</Component></Installed></InstallData>");
    WriteFile(records + level + "/old/media.xml",
              "<Media volumes='1' maxInstPathLen='0' maxPathLength='1'><ProductInfos spLevel='" +
                  level + "' osds='linux'/></Media>");
    WriteDatabase(records + level + "/old", rows);
  }

  std::string Saved(const std::string& level, const std::string& name) {
    return test::RunCommand("unzip -p " + target_ + "/InstBkp/" + level + "/TARGET_PATH.zip " +
                            name)
        .output;
  }

  const std::string media_ = dir_ / "media/1";
  std::string target_path_ = target_;
  std::string feature_id_ = "1";
};

TEST_F(FileAction, TakesTheFeatureIdAsAValue) {
  const Rows rows = {{"number", "1", false, "7"},
                     {"text", "2", false, "'7'"},
                     {"zero", "3", false, "0"},
                     {"quote", "4", false, "'a\"b'"}};
  const std::pair<const char*, const char*> cases[] = {
      {"7", "number text "}, {"a&quot;b", "quote "}, {"featureid", ""}};
  for (const auto& [id, files] : cases) {
    feature_id_ = id;
    const auto action = Start(rows);
    EXPECT_EQ(action->Execute(), kSuccess);
    EXPECT_EQ(List(target_), files);
    action->Back();
  }
}

TEST_F(FileAction, RefusesAnEmptyTarget) {
  target_path_ = "";
  EXPECT_EQ(Start({{target_ + "/from-the-root", "x"}})->Execute(), kError);
  EXPECT_THAT(TakeQueuedMessages(), ElementsAre(StartsWith("Access denied: ")));
  EXPECT_FALSE(ZORInsIO::Exists(target_));
}

TEST_F(FileAction, ReplacesTheOperatingSystemFolderOnlyAtTheStart) {
  setenv("ZOR_OS", "arm", 1);
  const std::pair<std::string, const char*> cases[] = {
      {"x86/bin", "arm/bin"}, {"./x86/x86", "./arm/x86"}, {"doc/x86", "doc/x86"}};
  for (auto [dest, replaced] : cases) {
    ZORInsActionFile::ReplaceOSDirectory(dest, "x86");
    EXPECT_EQ(dest, replaced);
  }
}

TEST_F(FileAction, AsksForAMissingVolumeAndTakesTheTypedPath) {
  const Rows rows = {{"file", "content"}};
  Start(rows);
  WriteVolume(dir_ / "elsewhere", rows);
  setenv("ZORAdmInstVolumesCount", "3", 1);
  const auto action = MakeAction("<FileAction volume='2'/>", kFeature);
  EXPECT_EQ(action->Execute(), kException);
  const auto request = action->GetReturnCodeElement();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->GetAttributeValue("msgKey"), "InsertMedia");
  EXPECT_EQ(request->GetChildren().at(0)->GetAttributeValue("value"), "2");
  EXPECT_EQ(request->GetChildren().at(1)->GetAttributeValue("value"), "3");

  ZORInsCommunication::GetInstance().modalAnswerText = dir_ / "elsewhere";
  EXPECT_EQ(action->Execute(), kSuccess);
  EXPECT_EQ(ReadFile(target_ + "/file"), "content");
}

TEST_F(FileAction, FillsTheCacheAsTheIndexSays) {
  Start({{"file", "content"}});
  const auto fill = [&](const std::string& feature) {
    const auto action = MakeAction("<FileAction/>", feature);
    return static_cast<ZORInsActionFile&>(*action).FillCache(dir_ / "cache");
  };
  setenv("VEKInst", media_.c_str(), 1);
  EXPECT_EQ(fill(kFeature), kError);
  WriteFile(media_ + "/cafs.data", std::string{kFeature} +
                                       "  zip 9 sub\nNone null 0 sub\nNone zip 9 sub\n"
                                       "Lost zip 9 sub\nClimber zip 9 ..\nShort zip 9\n");
  EXPECT_EQ(fill(kFeature), kSuccess);
  EXPECT_EQ(fill("None"), kSuccess);
  EXPECT_EQ(fill("Lost"), 0x1680052u);
  EXPECT_EQ(fill("Climber"), kError);
  EXPECT_THROW(fill("Short"), std::runtime_error);
  EXPECT_EQ(List(dir_ / "cache"), "sub sub/CODE sub/CODE/test sub/CODE/test/Server.zip ");
}

TEST_F(FileAction, UndoesOnlyWhatItWrote) {
  WriteFile(target_ + "/bin/other", "live");
  WriteFile(target_ + "/data/kept", "mine");
  mkdir((target_ + "/empty").c_str(), 0755);
  const auto action = Start({{"lib/a/b", "1"}, {"data", "blocked by a folder"}, {"bin/tool", "2"}});
  const std::string before = List(target_);
  EXPECT_EQ(action->Back(), kSuccess);
  EXPECT_EQ(action->Execute(), kException);
  EXPECT_EQ(ReadFile(target_ + "/lib/a/b"), "1");
  EXPECT_EQ(action->Back(), kSuccess);
  EXPECT_EQ(List(target_), before);
  EXPECT_EQ(ReadFile(target_ + "/bin/other"), "live");
}

TEST_F(FileAction, InstallsIntoAnotherTargetAfterBeingUndone) {
  const Rows rows = {{"bin/tool", "1"}, {"linux/code/x", "2", true}};
  const auto first = Start(rows);
  ASSERT_EQ(first->Execute(), kSuccess);
  ASSERT_EQ(first->Back(), kSuccess);
  EXPECT_FALSE(ZORInsIO::Exists(target_ + "/bin"));

  target_path_ = dir_ / "second";
  ASSERT_EQ(Start(rows)->Execute(), kSuccess);
  ZORInsAction::CloseBackupArchives();
  EXPECT_EQ(ReadFile(target_path_ + "/bin/tool"), "1");
  EXPECT_EQ(EntryOf(target_path_ + "/linux", "code/x"), "2");
}

TEST_F(FileAction, UndoesARetriedUpgradeToTheOldFiles) {
  InstallLevel("0.9", {{"/changed", "old"}, {"same", "same"}, {"lost", "old too"}});
  chmod((target_ + "/changed").c_str(), 04511);
  unlink((target_ + "/lost").c_str());
  const Rows rows = {{"/changed", "new"}, {"lost", "found"}, {"same", "same"}, {"added", "added"}};
  const auto action = Start(rows, InstallMode::Upgrade);
  WriteVolume(media_, {rows[0], rows[1]});
  EXPECT_EQ(action->Execute(), kException);
  EXPECT_THAT(TakeQueuedMessages(),
              Contains("File not found: " + ZORInsHash::SHA256::GetHash("added") +
                       " (OpenFileInZip) for " + target_ + "/added"));
  WriteVolume(media_, rows);
  EXPECT_EQ(action->Execute(), kSuccess);
  EXPECT_EQ(ReadFile(target_ + "/changed"), "new");

  EXPECT_EQ(action->Back(), kSuccess);
  EXPECT_EQ(test::RunCommand("cd " + target_ + "; cat [a-z]*; stat -c ' %a' changed").output,
            "oldsame 4511\n");
  EXPECT_TRUE(InstalledFilesContainer::GetInstance(*action).Find("TARGET_PATH", "same")->obsolete);
}

TEST_F(FileAction, ReportsAFileThatItCannotRestore) {
  InstallLevel("0.9", {{"file", "old"}});
  const auto action = Start({{"file", "new"}}, InstallMode::Upgrade);
  ASSERT_EQ(action->Execute(), kSuccess);
  ZORInsAction::CloseBackupArchives();
  WriteFile(target_ + "/InstBkp/0.9/TARGET_PATH.zip", "damaged");
  EXPECT_EQ(action->Back(), kError);
}

TEST_F(FileAction, NeitherReplacesNorRemovesWhatItCannotSave) {
  InstallLevel("0.9", {{"changed", "old"}, {"dropped", "dropped"}, {"linux/x", "entry", true}});
  WriteFile(target_ + "/InstBkp", "in the way");
  EXPECT_EQ(Start({{"changed", "new"}}, InstallMode::Upgrade)->Execute(), kError);
  EXPECT_EQ(MakeAction("<RemoveFilesAction/>")->Execute(), 0x1C00002u);
  EXPECT_EQ(ReadFile(target_ + "/changed"), "old");
  EXPECT_EQ(ReadFile(target_ + "/dropped"), "dropped");
  EXPECT_EQ(EntryOf(target_ + "/linux", "x"), "entry");
}

TEST_F(FileAction, KeepsTheOldBundleWhenItsBackupCannotBeFinished) {
  InstallLevel("0.9", {{"linux/x", "old", true}});
  ASSERT_EQ(Start({{"linux/x", "new", true}}, InstallMode::Upgrade)->Execute(), kSuccess);
  const std::string backups = target_ + "/InstBkp/0.9";
  chmod(backups.c_str(), 0555);
  EXPECT_THROW(ZORInsAction::CloseBackupArchives(), std::runtime_error);
  chmod(backups.c_str(), 0755);
  EXPECT_EQ(EntryOf(target_ + "/linux", "x"), "old");
}

TEST_F(FileAction, LeavesNewerFilesAndSavesTheMediasCopiesForARollback) {
  InstallLevel("1.1", {{"file", "newer"}, {"empty", "filled"}, {"linux/x", "newer entry", true}});
  ZORInsIO::CreateDir(target_ + "/InstBkp/1.0");
  const Rows rows = {{"file", "older"}, {"empty", ""}, {"linux/x", "older entry", true}};
  ASSERT_EQ(Start(rows, InstallMode::Additional)->Execute(), kSuccess);
  ZORInsAction::CloseBackupArchives();
  EXPECT_EQ(ReadFile(target_ + "/file"), "newer");
  EXPECT_EQ(EntryOf(target_ + "/linux", "x"), "newer entry");
  EXPECT_EQ(test::RunCommand("unzip -Z1 " + target_ + "/InstBkp/1.0/TARGET_PATH.zip").output,
            "file\nempty\n");
  EXPECT_EQ(Saved("1.0", "file"), "older");
  EXPECT_EQ(EntryOf(target_ + "/InstBkp/1.0", "x"), "older entry");
}

TEST_F(FileAction, RemovalSparesAPathThatIsDeliveredUnderAnotherSpelling) {
  const Rows rows = {{"a/file", "1"}, {"b/c/gone", "2"}, {"b/gone", "3"}};
  InstallLevel("0.9", rows);
  // Recorded by an installer that took one file twice.
  Rows recorded = rows;
  recorded.push_back({"/a/file", "1"});
  WriteDatabase(target_ + "/InstallData/0.9/old", recorded);
  ASSERT_EQ(Start({{"a/file", "1"}}, InstallMode::Upgrade)->Execute(), kSuccess);
  EXPECT_EQ(MakeAction("<RemoveFilesAction/>")->Execute(), 0x1C00000u);
  EXPECT_EQ(ReadFile(target_ + "/a/file"), "1");
  EXPECT_FALSE(ZORInsIO::Exists(target_ + "/b"));
  EXPECT_EQ(Saved("0.9", "b/c/gone"), "2");
}

TEST_F(FileAction, RemovalSkipsRecordsThatLeaveTheTarget) {
  InstallLevel("0.9", {{"file", "1"}});
  WriteDatabase(target_ + "/InstallData/0.9/old",
                {{"../canary", "x"}, {R"(a\..\..\canary)", "x"}, {"file", "1"}});
  WriteFile(dir_ / "canary", "alive");
  ZORInsIO::CreateDir(target_ + "/a");
  Start({}, InstallMode::Upgrade);
  EXPECT_EQ(MakeAction("<RemoveFilesAction/>")->Execute(), 0x1C00000u);
  EXPECT_FALSE(ZORInsIO::Exists(target_ + "/file"));
  EXPECT_EQ(MakeAction("<RemoveFilesAction/>")->Delete(), 0x1C00000u);
  EXPECT_EQ(ReadFile(dir_ / "canary"), "alive");
}

}  // namespace
