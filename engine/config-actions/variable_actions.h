// The actions that change what a variable offers, or whether it is asked for.
#pragma once

#include "engine/config-actions/config_action.h"

// Adds each non-empty line of `inputFile` as an item of the variable `group`.
class ZORInsActionAddVariableInGroup final : public ConfigAction {
 public:
  enum ErrorNumber { kFileNotFound = 1 };
  static constexpr ActionErrorKey kErrorKeys[] = {{kFileNotFound, "FileNotFound"}};

  using ConfigAction::ConfigAction;

 private:
  ResultCode DoExecute() override;
};

// The base of the actions that turn a flag of the variable `name` on or off.
class VariableFlagAction : public ZORInsAction {
 public:
  enum ErrorNumber { kUnknownVariable = 1 };
  static constexpr ActionErrorKey kErrorKeys[] = {{kUnknownVariable, "UnknownVariable"}};

  using ZORInsAction::ZORInsAction;

 protected:
  ResultCode SetHidden(bool hidden);
};

class ZORInsActionShowVariable final : public VariableFlagAction {
 public:
  using VariableFlagAction::VariableFlagAction;

 private:
  ResultCode DoExecute() override { return SetHidden(false); }
};

class ZORInsActionDoNotShowVariable final : public VariableFlagAction {
 public:
  using VariableFlagAction::VariableFlagAction;

 private:
  ResultCode DoExecute() override { return SetHidden(true); }
};

// These run in a reconfiguration only, whatever their element says.
class ReconfigurationAction : public VariableFlagAction {
 public:
  explicit ReconfigurationAction(ActionDeclaration declaration);

 protected:
  // An unknown variable is only logged.
  ResultCode SetReconfigurable(bool reconfigurable);
};

class ZORInsActionReconfigVariable final : public ReconfigurationAction {
 public:
  using ReconfigurationAction::ReconfigurationAction;

 private:
  ResultCode DoExecute() override { return SetReconfigurable(true); }
};

class ZORInsActionDoNotReconfigVariable final : public ReconfigurationAction {
 public:
  using ReconfigurationAction::ReconfigurationAction;

 private:
  ResultCode DoExecute() override { return SetReconfigurable(false); }
};
