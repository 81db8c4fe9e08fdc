// RemoveFilesAction, which takes away what earlier levels installed.
#pragma once

#include <string>
#include <vector>

#include "engine/actions/action.h"

// A file that cannot be saved or deleted stays, is logged and keeps its record, and the action
// fails and names what remains: an upgrade that keeps a file of the older level is not complete. A
// file that was already missing is only logged.
class ZORInsActionRemoveFiles final : public ZORInsAction {
 public:
  using ZORInsAction::ZORInsAction;

  // Whether an uninstallation of this run left the target's bundle in place, as it holds entries
  // that no level of the installation installed: the administrator's, which stay with it.
  static bool KeptTargetBundle();
  // The folders of the installation's files that lie outside the installation folder, as an
  // uninstallation of this run found them: what stays in them is the administrator's.
  static const std::vector<std::string>& FoldersBesideTarget();

 private:
  // After an upgrade: saves under InstBkp, then deletes, the files that the new level has dropped.
  ResultCode DoExecute() override;
  // In an uninstallation: deletes every recorded file.
  ResultCode DoDelete() override;
};
