// RemoveFilesAction, which takes away what earlier levels installed.
#pragma once

#include "engine/actions/action.h"

// A file that cannot be saved or deleted stays and is logged. An upgrade still succeeds, while an
// uninstallation that leaves a file of the installation fails and names what remains; a file that
// was already missing is only logged.
class ZORInsActionRemoveFiles final : public ZORInsAction {
 public:
  using ZORInsAction::ZORInsAction;

 private:
  // After an upgrade: saves under InstBkp, then deletes, the files that the new level has dropped.
  ResultCode DoExecute() override;
  // In an uninstallation: deletes every recorded file.
  ResultCode DoDelete() override;
};
