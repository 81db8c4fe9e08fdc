// LaunchMediaAction, which runs the installer of a further media and waits for it.
#pragma once

#include <optional>
#include <string>

#include "engine/actions/action.h"
#include "setupbase/io/path.h"

// The media lies at `relativePath` on volume `volume`; when it is not there, the administrator is
// asked for the volume. How each launch ended is filed in LaunchedMedia under its `description`.
class ZORInsActionLaunchMedia final : public ZORInsAction {
 public:
  enum ErrorNumber { kMissingMedia = 1, kExecFailed, kExitCancel, kExitError };
  static constexpr ActionErrorKey kErrorKeys[] = {{kMissingMedia, "MissingMedia"},
                                                  {kExecFailed, "ExecFailed"},
                                                  {kExitCancel, "ExitCancel"},
                                                  {kExitError, "ExitError"}};

  using ZORInsAction::ZORInsAction;

 private:
  ResultCode DoExecute() override;
  ZORInsEnum::ModalAnswers GetDefaultAnswers(ResultCode code) const override;

  std::optional<ZORInsIO::Path> FindMediaFolder() const;
  // 1 when the element names none.
  int VolumeNumber() const;
  // Nothing when the answers file cannot be written.
  std::optional<std::string> BuildCommandLine(const ZORInsIO::Path& folder) const;
  void RecordResult(int exit_code) const;
  ResultCode FailWithMessage(const std::string& suffix, ErrorNumber number) const;
};
