#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "engine/variables/types/check_boxes.h"
#include "tests/engine/config-actions/config_fixture.h"

namespace test {
namespace {

using VariableActions = ConfigActionTest;

TEST_F(VariableActions, FailuresHaveTheirCodesAndMessages) {
  WriteFile(file_, "[s]\nk=v\n");
  const std::string dir = dir_.path();
  // A folder opens for reading, and its first read fails.
  const std::string in_folder = std::string{" (read: "} + std::strerror(EISDIR) + ")";
  const struct {
    std::string action;
    ResultCode code;
    Messages messages;
  } cases[] = {
      {"AddVariableInGroupAction",
       0x1440012,
       {"AddVariableInGroupAction (action 1 of feature CODE\\test\\root.media) names no file of "
        "items: its attribute inputFile is empty."}},
      {"AddVariableInGroupAction id='Add' inputFile='^e(File)'",
       0x1440002,
       {"AddVariableInGroupAction \"Add\" of feature CODE\\test\\root.media names no variable "
        "to add items to: its attribute group is empty; give it the variable's name."}},
      {"AddVariableInGroupAction inputFile='^e(Dir)'",
       0x1440012,
       {"Failed to read " + dir + in_folder}},
      {"AddVariableInGroupAction inputFile='^e(File)' group='X'",
       0x1440002,
       {"Group variable X could not be found."}},
      {"AddVariableInGroupAction inputFile='^e(File)' group='Out'",
       0x1440002,
       {"Variable Out is not a group."}},
      {"ShowVariableAction name='X'", 0x1D00012, {"Variable X does not exist"}},
      {"ShowVariableAction name=''",
       0x1D00012,
       {"ShowVariableAction (action 1 of feature CODE\\test\\root.media) names no variable to "
        "show: its attribute name is empty; give it the variable's name."}},
      {"DoNotShowVariableAction name='X'", 0x1640012, {"Variable X does not exist"}},
      {"ReconfigVariableAction name='X'", 0x1A80000, {}},
      {"DoNotReconfigVariableAction name='X'", 0x1600000, {}},
      {"ReadVariableFromFileAction file='/none'", 0x1A40012, {"File /none does not exist."}},
      {"ReadVariableFromFileAction file='^e(Dir)'",
       0x1A40002,
       {"Failed to read " + dir + in_folder}},
      {"ReadVariableFromFileAction file='^e(File)' section='s'",
       0x1A40002,
       {"A key is required for matching section s"}},
      {"ReadVariableFromFileAction file='^e(File)' section='' key='k'",
       0x1A40022,
       {"The key k was not found in section  in file " + file_}},
      {"ReadVariableFromFileAction file='^e(File)' name='X'",
       0x1A40002,
       {"Variable X does not exist."}},
      {"JavaPropertiesFileReadAction file='^e(Dir)' key='k'",
       0x1740002,
       {"Failed to read " + dir + in_folder}},
      {"JavaPropertiesFileReadAction file='/none'", 0x1740012, {"File /none does not exist."}},
      {"JavaPropertiesFileReadAction file='^e(File)' key='k'",
       0x1740022,
       {"The key k was not found in file\n" + file_}},
      {"PopupAction",
       0x1A00022,
       {"PopupAction (action 1 of feature CODE\\test\\root.media) has no <ReturnCode> child, "
        "which describes the question that it puts: give it one."}}};
  for (const auto& [action, code, messages] : cases) {
    EXPECT_EQ(Execute("<" + action + "/>"), code) << action;
    Messages queued = TakeQueuedMessages();
    queued.resize(messages.size());  // The lines that name the failed action follow.
    EXPECT_EQ(queued, messages) << action;
  }
}

TEST_F(VariableActions, ReadsAWholeFileOrOneKey) {
  WriteFile(file_, "[s]\nk=v\n");
  Execute("<ReadVariableFromFileAction file='^e(File)' key='k' name='Out'/>");
  EXPECT_EQ(Settled("Out").GetRawValue(), "[s]\nk=v\n");
  EXPECT_FALSE(Settled("Out").IsFixed());
  Restart();
  Execute(
      "<ReadVariableFromFileAction file='^e(File)' section='s' key='k' name='Out' "
      "setType='fixed'/>");
  EXPECT_EQ(Settled("Out").GetRawValue(), "v");
  EXPECT_TRUE(Settled("Out").IsFixed());
}

TEST_F(VariableActions, LinesBecomeItems) {
  WriteFile(file_, "a\n\n b\r\na\n");
  EXPECT_EQ(Execute("<AddVariableInGroupAction inputFile='^e(File)' group='Group'/>"), 0x1440000u);
  Messages names;
  for (const auto& item : Settled<ZORInsVariableCheckBoxes>("Group").GetItems()) {
    names.push_back(item.name);
  }
  EXPECT_EQ(names, (Messages{"a", " b"}));
}

TEST_F(VariableActions, FlagsGoOnAndOff) {
  const ZORInsVariable& variable = Settled("Out");
  Execute("<ReconfigVariableAction name='Out'/>");
  EXPECT_TRUE(variable.IsReconfigurable());
  Execute("<DoNotReconfigVariableAction name='Out'/>");
  EXPECT_FALSE(variable.IsReconfigurable());
  Execute("<DoNotShowVariableAction name='Out'/>");
  EXPECT_TRUE(variable.IsHidden());
  Execute("<ShowVariableAction name='Out'/>");
  EXPECT_FALSE(variable.IsHidden());

  const auto action =
      MakeAction("<ReconfigVariableAction whenFirstInstall='normal' whenReconfig='early'/>");
  EXPECT_EQ(action->GetPhase(ZORInsEnum::InstallMode::FirstInstall, kNoPass), Phase::kNever);
  EXPECT_EQ(action->GetPhase(ZORInsEnum::InstallMode::Reconfig, kNoPass), Phase::kEarly);
}

TEST_F(VariableActions, PopupExpandsACopyOfItsFirstQuestion) {
  const auto popup = MakeAction(
      "<PopupAction><ReturnCode type='warning'><Param value='^e(Typed) ^e(Secret)'/></ReturnCode>"
      "<ReturnCode type='success'/></PopupAction>");
  for (const std::string typed : {"first", "retried"}) {
    Type(typed);
    EXPECT_EQ(popup->Execute(), 0x1A00011u);
    EXPECT_EQ(popup->GetReturnCodeElement()->GetChildren().at(0)->GetAttributeValue("value"),
              typed + " ******");
  }
}

TEST(Preconditions, GoByTheInstallationType) {
  ZORInsMedia& media = *StartRun("<Variables><Text name='ZORRegIdent'/></Variables>").GetMedia();
  const auto execute = [&](const std::string& xml) {
    return ZORInsAction::CreateAction(ParseElement(xml), media, kRootFeature, 0)->Execute();
  };
  EXPECT_EQ(execute("<InstallTypeCheckAction/>"), 0x1700000u);
  EXPECT_EQ(execute("<RegInternalAction type='create'/>"), 0x1B80000u);

  std::istringstream description{
      std::string{"<Media rootFeature='"} + kRootFeature +
      "' type='CODE' volumes='1' maxInstPathLen='0' maxPathLength='170'>"
      "<ProductInfos spLevel='1.0'/><InstallationType id='a' requiredBitMode='32'/></Media>"};
  media.LoadMediaXML(description, "media.xml");
  EXPECT_EQ(execute("<InstallTypeCheckAction/>"), 0x1700022u);
  setenv("ZORAdmInstDebugSoftBitModeCheck", "noCheck", 1);
  EXPECT_EQ(execute("<InstallTypeCheckAction/>"), 0x1700030u);
  EXPECT_EQ(execute("<RegInternalAction type='create'/>"), 0x1B80002u);  // No TARGET_PATH.
  execute("<RegInternalAction type='get'/>");
  media.RegisterVariables();
  EXPECT_EQ(media.GetVariableAs<ZORInsVariableBaseString>("ZORRegIdent")->GetRawValue(), "!");
}

}  // namespace
}  // namespace test
