// The files that earlier levels installed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/vocabulary/version.h"

class ZORInsAction;

struct InstalledFile {
  std::string dest;    // Relative to the target folder. Comes from a media: not to be trusted.
  std::string target;  // The variable that names the target folder.
  std::string hash;    // SHA-256 in lower-case hexadecimal.
  unsigned permissions = 0;  // The mode the file was given, set-id bits included.
  unsigned shipped = 0;      // The mode its media ships, which `permissions` may lack bits of.
  std::shared_ptr<const ZORInsVersion> level;
  bool obsolete = true;  // Until a file action of this run delivers the file again.
  bool inBackup = false;
  bool doNotCheck = false;
  bool inBundle = false;
  bool earlier = false;  // An older level installed it too.
};

// Of a file that several levels installed it holds the newest. Engine thread only.
class InstalledFilesContainer {
 public:
  // Read on first use from the InstallData folder under the caller's TARGET_PATH, and again after
  // ZORInsActionFile::ResetInstalledFilesData. A database that cannot be read is logged and left
  // out.
  static InstalledFilesContainer& GetInstance(const ZORInsAction& caller);

  // A copy that outlives a reset. Throws std::runtime_error unless exactly one level was read.
  InstalledFilesContainer GetSingleVersion() const;

  // False when a database was left out.
  bool IsComplete() const { return complete_; }

  // Whether a recorded file lives in the resource bundle; with `obsolete_only`, one that no file
  // action of this run has delivered again.
  bool HoldsBundleEntries(bool obsolete_only = false) const;

  // Null when no level installed the file.
  InstalledFile* Find(const std::string& target, const std::string& dest);
  const InstalledFile* Find(const std::string& target, const std::string& dest) const;

  // The newest level read, under which a file that no record knows is saved; null when none was.
  const ZORInsVersion* GetNewestLevel() const { return newest_level_.get(); }
  // The values that the records give the variables, by name; a level that no longer declares a
  // target variable still finds the folder of the files recorded under it.
  const std::unordered_map<std::string, std::string>& GetRecordedValues() const {
    return recorded_values_;
  }

  // Pairs of key and InstalledFile, in no particular order.
  auto begin() const { return files_.begin(); }
  auto end() const { return files_.end(); }
  std::size_t size() const { return files_.size(); }
  bool empty() const { return files_.empty(); }

 private:
  class Loader;

  void Init(const ZORInsAction& caller);

  std::unordered_map<std::string, InstalledFile> files_;
  std::unordered_map<std::string, std::string> recorded_values_;
  std::shared_ptr<const ZORInsVersion> newest_level_;
  std::size_t level_count_ = 0;
  bool complete_ = true;
};
