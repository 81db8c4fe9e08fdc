// One action, run outside the run loop on behalf of an engine at the other end of the pipe.
#pragma once

#include <memory>

#include "engine/actions/action.h"

class ZORInsActionWrapper {
 public:
  // `request` names the feature in "fromFeature" and has the action's element as its only child.
  // The first wrapper of a process asks the pipe server for the media. Throws std::runtime_error.
  explicit ZORInsActionWrapper(const XML::Element& request);

  ResultCode Execute() { return action_->Execute(); }
  ResultCode Delete() { return action_->Delete(); }
  ResultCode Back() { return action_->Back(); }
  std::shared_ptr<XML::Element> GetReturnCodeElement() const {
    return action_->GetReturnCodeElement();
  }

  static void ResetInstalledFilesData() { ZORInsAction::ResetInstalledFilesData(); }
  static void ResetExistingDirectories() { ZORInsAction::ResetExistingDirectories(); }
  static void CloseBackupArchives() { ZORInsAction::CloseBackupArchives(); }

 private:
  std::shared_ptr<ZORInsAction> action_;
};
