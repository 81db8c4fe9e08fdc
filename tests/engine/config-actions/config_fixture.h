// Runs configuration actions in a media with a few variables to read and to set.
#pragma once

#include <string>
#include <vector>

#include "engine/variables/base_boolean.h"
#include "engine/variables/base_string.h"
#include "tests/engine/actions/files/action_fixture.h"

namespace test {

using Messages = std::vector<std::string>;

class ConfigActionTest : public ScratchActionTest {
 protected:
  static constexpr ResultCode kUnhandled = 0x1400003;

  ConfigActionTest() { Restart(); }

  void Restart() {
    StartRun("<Variables>" + Fixed("Dir", dir_.path()) + Fixed("File", file_) + Fixed("Typed", "") +
             Fixed("ServiceName", "web") + Fixed("Secret", "hunter2", "Password") +
             "<Text name='Out' value='unset'/><Boolean name='Flag'/>"
             "<CheckBoxes name='Group' canSubscribe='true'/></Variables>");
  }

  static ZORInsMedia& Media() { return *ZORInsDB::GetInstance()->GetMedia(); }
  static ResultCode Execute(const std::string& xml) { return MakeAction(xml)->Execute(); }

  static void Type(const std::string& text) {
    Media().GetVariableAs<ZORInsVariableBaseString>("Typed")->SetValue(
        text, ZORInsVariable::SetBy::kUser);
  }

  // What actions have set shows once the variables are registered again.
  template <typename Variable = ZORInsVariableBaseString>
  static const Variable& Settled(const std::string& name) {
    Media().RegisterVariables();
    return *Media().GetVariableAs<Variable>(name);
  }

  const std::string file_ = dir_ / "file";
};

}  // namespace test
