// The folders that a media's files go to, and the place of each file in them.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "setupbase/io/path.h"

class ZORInsAction;

// Expands each target variable once. Lives for one run of `action`.
class TargetFolders {
 public:
  explicit TargetFolders(const ZORInsAction& action) : action_(action) {}

  // Empty when the variable is. Throws when it is unknown, not fixed, or does not expand.
  const ZORInsIO::Path& FolderOf(const std::string& variable);
  // Nothing when the folder is empty or `dest` does not stay inside it.
  std::optional<ZORInsIO::Path> Resolve(const std::string& variable, const std::string& dest);
  // InstBkp under TARGET_PATH.
  ZORInsIO::Path BackupFolder();

 private:
  const ZORInsAction& action_;
  std::unordered_map<std::string, ZORInsIO::Path> folders_;
};
