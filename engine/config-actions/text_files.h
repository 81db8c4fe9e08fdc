// TxtFileWriteAction and ReplaceInLinesOfFileAction.
#pragma once

#include <string>

#include "engine/config-actions/config_action.h"

// Appends the values of its AddLine and Add children to `file`, or replaces the file's content by
// them when `append` is "false". What it writes ends with a line feed.
class ZORInsActionTxtFileWrite final : public ConfigAction {
 public:
  enum ErrorNumber { kBadXML = 1 };
  static constexpr ActionErrorKey kErrorKeys[] = {{kBadXML, "BadXML"}};

  using ConfigAction::ConfigAction;

 private:
  ResultCode DoExecute() override;

  // False at a child of another name; `text` then has what came before it. `holds_password` tells
  // whether a password went into `text`.
  bool Compose(std::string& text, bool& holds_password) const;
};

// Replaces `replaced` by `replacing` in every line of `file`.
class ZORInsActionReplaceInLinesOfFile final : public ConfigAction {
 public:
  using ConfigAction::ConfigAction;

 private:
  ResultCode DoExecute() override;
};
