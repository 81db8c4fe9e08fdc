// The yes-or-no panel and the licence panel.
#pragma once

#include <memory>
#include <string>

#include "engine/controllers/controller.h"

class ZORInsVariableBaseBoolean;
class ZORInsVariableBoolean;
class ZORInsVariableEULA;

class FlagController : public ZORInsController {
 public:
  bool GetValue() const { return value_; }
  void SetValue(bool value) { value_ = value; }

  void Commit() override;

 protected:
  FlagController(std::shared_ptr<ZORInsVariableBaseBoolean> variable, ResultModule module);

  bool SetDefaultValue_impl(bool silent) override;

 private:
  ResultModule module_;
  bool value_;
};

class ZORInsControllerBoolean final : public FlagController {
 public:
  explicit ZORInsControllerBoolean(std::shared_ptr<ZORInsVariableBoolean> variable);

  std::string GetCheckButtonLabel() const;

  PanelAnswer Display(ZORInsDisplay& display) override;
  ResultCode Check() override;

 private:
  std::string GetResumeText_impl() const override;
};

// The value says whether the administrator agrees; the installation goes on only then.
class ZORInsControllerEULA final : public FlagController {
 public:
  explicit ZORInsControllerEULA(std::shared_ptr<ZORInsVariableEULA> variable);

  // Empty when the licence file is missing, or cannot be read; Check then throws, naming why.
  std::string GetEULAText() const;
  std::string GetRadioLabelAgree() const;
  std::string GetRadioLabelNotAgree() const;

  bool IsNextButtonEnabled() const override { return GetValue(); }
  PanelAnswer Display(ZORInsDisplay& display) override;
  ResultCode Check() override;

 private:
  std::string GetLicenceFile() const;  // Empty where the variable names no file.
  std::string GetResumeText_impl() const override { return {}; }
};
