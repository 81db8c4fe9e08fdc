// RemoveFilesAction, which takes away what earlier levels installed.
#pragma once

#include "engine/actions/action.h"

// A file that cannot be saved or deleted stays and is logged; the action still succeeds.
class ZORInsActionRemoveFiles final : public ZORInsAction {
 public:
  using ZORInsAction::ZORInsAction;

 private:
  // After an upgrade: saves under InstBkp, then deletes, the files that the new level has dropped.
  ResultCode DoExecute() override;
  // In an uninstallation: deletes every recorded file.
  ResultCode DoDelete() override;
};
