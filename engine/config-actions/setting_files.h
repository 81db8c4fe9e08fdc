// The actions that write or read one setting of the product's configuration files.
#pragma once

#include "engine/config-actions/config_action.h"

// Sets `key` in `shFile`: a shell file of exported variables or, when `shMode` is "ini", an ini
// file. `iniFile` is for other platforms.
class ZORInsActionIniFileWrite final : public ConfigAction {
 public:
  using ConfigAction::ConfigAction;

 private:
  ResultCode DoExecute() override;
};

class ZORInsActionJavaPropertiesFileWrite final : public ConfigAction {
 public:
  using ConfigAction::ConfigAction;

 private:
  ResultCode DoExecute() override;
};

// The base of the actions that set the variable `name` from `file`.
class FileReadingAction : public ConfigAction {
 public:
  enum ErrorNumber { kFileNotFound = 1, kKeyNotFound };
  static constexpr ActionErrorKey kErrorKeys[] = {{kFileNotFound, "FileNotFound"},
                                                  {kKeyNotFound, "KeyNotFound"}};

  using ConfigAction::ConfigAction;

 protected:
  ResultCode FailAsMissing(const SensitiveText& file) const {
    return Fail("File " + file.for_log + " does not exist.", kFileNotFound);
  }
};

class ZORInsActionJavaPropertiesFileRead final : public FileReadingAction {
 public:
  using FileReadingAction::FileReadingAction;

 private:
  ResultCode DoExecute() override;
};

// Reads `key` of an ini file when it has a `section` attribute, and otherwise the whole file.
class ZORInsActionReadVariableFromFile final : public FileReadingAction {
 public:
  using FileReadingAction::FileReadingAction;

 private:
  ResultCode DoExecute() override;
  ResultCode ReadKey(const SensitiveText& file);
};
