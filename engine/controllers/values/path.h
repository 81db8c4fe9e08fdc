// The panels for a file or folder, and for the home folder of a Java installation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/controllers/values/base_string.h"
#include "engine/media/records/ident.h"

class ZORInsVariableJava;
class ZORInsVariablePath;

class ZORInsControllerPath final : public ZORInsControllerBaseString {
 public:
  explicit ZORInsControllerPath(std::shared_ptr<ZORInsVariablePath> variable);

  bool IsDirectory() const;
  std::string GetExtensionsFilter() const;
  std::string GetInstallationTypeName() const;
  std::string GetInstallationTypeLevel() const;
  // Installations to offer. Linux keeps no register of them.
  std::vector<ZORInsIdent> GetExistingPaths() const { return {}; }

  PanelAnswer Display(ZORInsDisplay& display) override;
  ResultCode Check() override;

 private:
  // A relative folder is checked where the installation will take it.
  std::string GetTextAsTaken() const override;
};

// The folder holds an executable bin/java and, for a JDK, bin/javac. Nothing is run.
class ZORInsControllerJava final : public ZORInsControllerBaseString {
 public:
  explicit ZORInsControllerJava(std::shared_ptr<ZORInsVariableJava> variable);

  std::string GetMsgKey() const override;
  PanelAnswer Display(ZORInsDisplay& display) override;
  ResultCode Check() override;
};
