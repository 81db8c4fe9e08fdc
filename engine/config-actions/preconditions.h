// The actions that make sure that an installation can go ahead on this machine.
#pragma once

#include "engine/actions/action.h"

// Fails unless the installer runs as root.
class ZORInsActionCheckAdmin final : public ZORInsAction {
 public:
  enum ErrorNumber { kNotAdmin = 1 };
  static constexpr ActionErrorKey kErrorKeys[] = {{kNotAdmin, "NotAdmin"}};

  using ZORInsAction::ZORInsAction;

 private:
  ResultCode DoExecute() override;
};

// Fails for a media that requires a 32-bit system.
class ZORInsActionInstallTypeCheck final : public ZORInsAction {
 public:
  enum ErrorNumber { kIncorrectBitMode = 2, kIncorrectBitModeInfo };
  static constexpr ActionErrorKey kErrorKeys[] = {{kIncorrectBitMode, "IncorrectBitMode"},
                                                  {kIncorrectBitModeInfo, "IncorrectBitModeInfo"}};

  using ZORInsAction::ZORInsAction;

 private:
  ResultCode DoExecute() override;
};

// Claims the name `value` against other installer processes, for the rest of the run.
class ZORInsActionLock final : public ZORInsAction {
 public:
  using ZORInsAction::ZORInsAction;

 private:
  ResultCode DoExecute() override;
};

// Registers the installation with the system. This platform has no registry: `type` "get" finds no
// installation, "create" only checks the target folder's variable, and the others do nothing.
class ZORInsActionRegInternal final : public ZORInsAction {
 public:
  using ZORInsAction::ZORInsAction;

 private:
  ResultCode DoExecute() override;
  ResultCode DoDelete() override;

  bool HasIdentity() const;
  bool CreatesRegistration() const;
  ResultCode CheckTargetPath() const;
};
