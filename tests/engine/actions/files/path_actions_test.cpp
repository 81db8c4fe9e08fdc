#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/actions/files/check_file.h"
#include "engine/core/msg_catalog.h"
#include "tests/engine/actions/files/action_fixture.h"

namespace {

using test::ReadFile;
using test::TakeQueuedMessages;
using test::WriteFile;
using testing::Contains;
using testing::Each;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

class PathActions : public test::ScratchActionTest {
 protected:
  void SetUp() override {
    test::StartRun("<Variables>" + Fixed("TARGET_PATH", target_) + Fixed("EMPTY", "") +
                   Fixed("SECRET", "hunter2", "Password") + "<Boolean name='FOUND'/></Variables>");
    WriteFile(target_ + "/file", "content");
    WriteFile(target_ + "/tree/sub/back\\slash", "deep");
    mkdir((target_ + "/tree/hollow").c_str(), 0755);
    mkdir((target_ + "/locked").c_str(), 0);
    ASSERT_EQ(chdir(target_.c_str()), 0);
  }
  void TearDown() override { chmod((target_ + "/locked").c_str(), 0755); }

  static ResultCode Run(const std::string& xml) { return MakeAction(xml)->Execute(); }
};

TEST_F(PathActions, CheckPathSaysWhyAPathFails) {
  const struct {
    const char* path;
    const char* type;
    const char* check;
    const char* key;  // Null when the path passes.
  } cases[] = {{"missing", "file", "", nullptr},
               {"tree", "any", "exist", nullptr},
               {"tree", "file", "exist", "InvalidFileDir"},
               {"file", "dir", "existOrCreatable", "InvalidDirFile"},
               {"missing", "dir", "existAndReadable", "DirNotFound"},
               {"missing", "", "existAndWritable", "FileNotFound"},
               {"file", "file", "existAndWritable", nullptr},
               {"locked", "dir", "existAndReadable", "DirNotReadable"},
               {"locked", "", "existAndWritable", "FileNotWritable"},
               {"locked", "dir", "existOrCreatable", nullptr},
               {"file", "", "notExist", "PathAlreadyExist"},
               {"file", "", "notExistAndCreatable", "PathAlreadyExist"},
               {"tree/a/b/c", "dir", "notExistAndCreatable", nullptr},
               {"locked/a/b", "dir", "existOrCreatable", "pathIsNotCreatable"},
               {"file/a", "dir", "existOrCreatable", "pathIsNotCreatable"},
               {"my dir", "dir", "", "SpacesInPath"}};
  for (const auto& [name, type, check, key] : cases) {
    const std::string path = target_ + "/" + name;
    SCOPED_TRACE(path + " " + check);
    EXPECT_EQ(ZORInsActionCheckFile::CheckPath(path, type, check, true), key == nullptr);
    EXPECT_EQ(TakeQueuedMessages(),
              key ? std::vector{EngineMessage(key, {path})} : std::vector<std::string>{});
  }
}

TEST_F(PathActions, CheckPathRefusesBadSyntaxAndUnknownChecks) {
  const struct {
    const char* path;
    std::string reason;
  } cases[] = {{"", EngineMessage("PathEmpty")},
               {"\"\"", EngineMessage("PathSyntaxKO", {"\"\""})},
               {"/opt/a:b", EngineMessage("PathForbiddenChars", {":"})}};
  for (const auto& [path, reason] : cases) {
    EXPECT_FALSE(ZORInsActionCheckFile::CheckPath(path, "", "", false));
    EXPECT_EQ(TakeQueuedMessages(),
              (std::vector{reason, EngineMessage("PathValueNotValid3", {path})}));
  }
  EXPECT_FALSE(ZORInsActionCheckFile::CheckPath("/", "", "Exist", false));
}

TEST_F(PathActions, CheckStoresItsOutcomeInsteadOfFailing) {
  EXPECT_EQ(Run("<CheckFileAction path='missing' check='exist' varBool='FOUND' setType='fixed'/>"),
            0x1480000u);
  ZORInsDB::GetInstance()->GetMedia()->RegisterVariables();
  EXPECT_EQ(MakeAction("<CheckFileAction/>")->GetVariableValue("FOUND"), "false");
}

TEST_F(PathActions, FailuresHaveTheirOwnCodesAndChangeNothing) {
  const std::string before = List(target_ + "/tree");
  // Under an empty base, this name would lead from the root to the tree.
  const std::string from_empty = "targetDir='EMPTY' name='" + target_ + "/tree'";
  const std::pair<std::string, ResultCode> cases[] = {
      {"<CheckFileAction path='missing' check='exist'/>", 0x1480012},
      {"<CheckFileAction path='file' varBool='NOBODY'/>", 0x1480042},
      {"<CopyDirAction source='missing' dest='copy'/>", 0x1500022},
      {"<CopyDirAction source='tree'/>", 0x1500002},
      {"<CopyDirAction source='tree' dest='tree/sub/copy'/>", 0x1500002},
      {"<CopyDirAction source='locked' dest='copy'/>", 0x1500002},
      {"<CopyDirAction source='tree' dest='locked'/>", 0x1500002},
      {"<CopyDirAction source='file' dest='./file' type='file'/>", 0x1500002},
      {"<CreateDirAction/>", 0x1540012},
      {"<CreateDirAction " + from_empty + "/>", 0x1540012},
      {"<CreateDirAction name='file'/>", 0x1540022},
      {"<CreateDirAction name='tree' failIfExists='true'/>", 0x1540032},
      {"<CreateDirAction name='locked/new'/>", 0x1540002},
      {"<DeleteFileAction type='dir'/>", 0x15C0012},
      {"<DeleteFileAction type='dir' " + from_empty + "/>", 0x15C0012},
      {"<DeleteFileAction type='file' name='missing'/>", 0x15C0012},
      {"<DeleteFileAction type='file' name='tree'/>", 0x15C0022},
      {"<DeleteFileAction name='file'/>", 0x15C0022},
      {"<DeleteFileAction path='file/' type='file'/>", 0x15C0012},
      {"<DeleteFileAction name='file\\' type='file'/>", 0x15C0012},
      {"<DeleteFileAction path='tree/sub/..' type='dir'/>", 0x15C0002},
      {"<DeleteFileAction name='tree/sub/.' type='dir'/>", 0x15C0002}};
  for (const auto& [xml, code] : cases) EXPECT_EQ(Run(xml), code) << xml;
  EXPECT_EQ(List(target_ + "/tree"), before);
  EXPECT_EQ(ReadFile(target_ + "/file"), "content");
}

TEST_F(PathActions, CopyMergesIntoATreeOverReadOnlyFiles) {
  WriteFile(dir_ / "copy/other", "stays");
  WriteFile(dir_ / "copy/sub/back\\slash", "old");
  chmod((dir_ / "copy/sub/back\\slash").c_str(), 0444);
  EXPECT_EQ(Run("<CopyDirAction source='tree' dest='../copy'/>"), 0x1500000u);
  EXPECT_EQ(Run("<CopyDirAction source='file' dest='../copy/new/name' type='file'/>"), 0x1500000u);
  EXPECT_EQ(List(dir_ / "copy"), "hollow new new/name other sub sub/back\\slash ");
  EXPECT_EQ(ReadFile(dir_ / "copy/sub/back\\slash"), "deep");

  ASSERT_EQ(symlink("..", "tree/sub/loop"), 0);
  EXPECT_EQ(Run("<CopyDirAction source='tree' dest='../endless'/>"), 0x1500002u);
  EXPECT_THAT(TakeQueuedMessages(), Contains(HasSubstr("/tree/sub/loop to itself.")));
}

TEST_F(PathActions, CreateAndDeleteWorkBelowTheTargetAndSpareWhatALinkNames) {
  ASSERT_EQ(symlink("tree", "link"), 0);
  EXPECT_EQ(Run("<CreateDirAction name='tree/a/b'/>"), 0x1540000u);
  EXPECT_EQ(Run("<CreateDirAction name='tree/a' failIfExists='TRUE'/>"), 0x1540000u);
  EXPECT_EQ(Run("<DeleteFileAction name='link' type='dir'/>"), 0x15C0000u);
  EXPECT_EQ(Run("<DeleteFileAction path='tree/sub' type='dir'/>"), 0x15C0000u);
  EXPECT_EQ(Run("<DeleteFileAction name='file' type='file'/>"), 0x15C0000u);
  rmdir("locked");
  EXPECT_EQ(List(target_), "tree tree/a tree/a/b tree/hollow ");
}

TEST_F(PathActions, RelativePathsLieInTheTargetWhereverTheInstallerStarts) {
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  EXPECT_EQ(Run("<CopyDirAction source='file' dest='copied/file' type='file'/>"), 0x1500000u);
  EXPECT_EQ(Run("<CopyDirAction source='tree' dest='copied/tree'/>"), 0x1500000u);
  EXPECT_EQ(Run("<CreateDirAction path='made'/>"), 0x1540000u);
  EXPECT_EQ(Run("<DeleteFileAction path='file' type='file'/>"), 0x15C0000u);
  rmdir((target_ + "/locked").c_str());
  EXPECT_EQ(List(target_),
            "copied copied/file copied/tree copied/tree/hollow copied/tree/sub "
            "copied/tree/sub/back\\slash made tree tree/hollow tree/sub tree/sub/back\\slash ");
  for (const char* name : {"copied", "made"}) {
    EXPECT_NE(access((dir_ / name).c_str(), F_OK), 0) << name;
  }
}

TEST_F(PathActions, MessagesHidePasswordsInPaths) {
  for (const char* xml : {"<CheckFileAction path='locked/^e(SECRET)' check='exist'/>",
                          "<CopyDirAction source='tree' dest='locked/^e(SECRET)'/>",
                          "<CreateDirAction name='locked/^e(SECRET)'/>",
                          "<DeleteFileAction name='^e(SECRET)' type='dir'/>"}) {
    EXPECT_FALSE(IsSuccess(Run(xml)));
    const std::vector<std::string> messages = TakeQueuedMessages();
    EXPECT_THAT(messages, Contains(HasSubstr("/******"))) << xml;
    EXPECT_THAT(messages, Each(Not(HasSubstr("hunter2")))) << xml;
  }
}

TEST_F(PathActions, NoActionReachesTheRecordsOrTheTargetItself) {
  WriteFile(target_ + "/InstallData/Journal.log", "journal");
  WriteFile(target_ + "/InstBkp/1.0/TARGET_PATH.zip", "backup");
  WriteFile(dir_ / "media/InstallData/Journal.log", "planted");
  const std::string target_name = std::filesystem::path{target_}.filename();
  WriteFile(dir_ / ("above/" + target_name + "/InstBkp/x"), "planted");
  const std::string media = "source='" + (dir_ / "media") + "'";
  const std::string above = "source='" + (dir_ / "above") + "'";
  constexpr ResultCode kThrown = 0x1400003;
  const std::pair<std::string, ResultCode> cases[] = {
      {"<DeleteFileAction path='^e(TARGET_PATH)' type='dir'/>", 0x15C0002},
      {"<DeleteFileAction path='..' type='dir'/>", 0x15C0002},
      {"<DeleteFileAction name='tree/../InstallData' type='dir'/>", 0x15C0002},
      {"<DeleteFileAction name='InstallData/Journal.log' type='file'/>", 0x15C0002},
      {"<DeleteFileAction name='InstBkp' type='dir'/>", 0x15C0002},
      {"<CopyDirAction source='tree' dest='InstallData/log'/>", 0x1500002},
      {"<CopyDirAction source='tree' dest='InstallData'/>", 0x1500002},
      {"<CopyDirAction source='tree' dest='^e(TARGET_PATH)/InstBkp'/>", 0x1500002},
      {"<CopyDirAction " + media + " dest='^e(TARGET_PATH)'/>", 0x1500002},
      {"<CopyDirAction " + above + " dest='^e(TARGET_PATH)/..'/>", 0x1500002},
      {"<CopyDirAction source='file' dest='InstBkp/1.0/TARGET_PATH.zip' type='file'/>", 0x1500002},
      {"<CreateDirAction name='InstallData/Journal.log/x'/>", 0x1540002},
      {"<TxtFileWriteAction file='InstallData/Journal.log'><Add value='x'/></TxtFileWriteAction>",
       kThrown},
      {"<ReplaceInLinesOfFileAction file='InstallData/Journal.log' replaced='j' replacing='x'/>",
       kThrown},
      {"<IniFileWriteAction shFile='^e(TARGET_PATH)/InstBkp/env.sh' key='K' value='v'/>", kThrown},
      {"<JavaPropertiesFileWriteAction file='InstallData/x.properties' key='k' value='v'/>",
       kThrown}};
  for (const auto& [xml, code] : cases) {
    EXPECT_EQ(Run(xml), code) << xml;
    EXPECT_THAT(TakeQueuedMessages(), Contains(HasSubstr("An action may not change "))) << xml;
  }
  EXPECT_EQ(List(target_ + "/InstallData"), "Journal.log ");
  EXPECT_EQ(ReadFile(target_ + "/InstallData/Journal.log"), "journal");
  EXPECT_EQ(List(target_ + "/InstBkp"), "1.0 1.0/TARGET_PATH.zip ");

  // Creating the folders themselves changes nothing, and the tree may go into the target.
  EXPECT_EQ(Run("<CreateDirAction name='InstallData'/>"), 0x1540000u);
  EXPECT_EQ(Run("<CopyDirAction source='tree' dest='^e(TARGET_PATH)/copy'/>"), 0x1500000u);
}

TEST_F(PathActions, TextFilesNamedRelativelyLieInTheTarget) {
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  EXPECT_EQ(Run("<TxtFileWriteAction file='notes/text'><AddLine value='a'/></TxtFileWriteAction>"),
            0x1D80002u);
  EXPECT_THAT(TakeQueuedMessages(),
              Contains("Cannot open file " + target_ + "/notes/text - No such file or directory"));
  WriteFile(target_ + "/notes/.keep", "");
  EXPECT_EQ(Run("<TxtFileWriteAction file='notes/text'><AddLine value='a'/></TxtFileWriteAction>"),
            0x1D80000u);
  EXPECT_EQ(Run("<IniFileWriteAction shFile='notes/env.sh' key='K' value='v'/>"), 0x16C0000u);
  EXPECT_EQ(Run("<ReplaceInLinesOfFileAction file='notes/text' replaced='a' replacing='b'/>"),
            0x1C40000u);
  EXPECT_EQ(ReadFile(target_ + "/notes/text"), "b\n");
  EXPECT_EQ(ReadFile(target_ + "/notes/env.sh"), "K=v\nexport K\n");
  EXPECT_NE(access("notes", F_OK), 0);
}

}  // namespace
