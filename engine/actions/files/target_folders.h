// The folders that a media's files go to, and the place of each file in them.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "setupbase/io/path.h"

class ZORInsAction;

// Expands each target variable once. `action` must outlive it.
class TargetFolders {
 public:
  explicit TargetFolders(const ZORInsAction& action) : action_(action) {}

  // Lets a variable that the media does not declare take its value from `recorded`: the files that
  // an earlier level installed under it are still to be found.
  void Recall(std::unordered_map<std::string, std::string> recorded) {
    recorded_ = std::move(recorded);
  }

  // Empty when the variable is. Throws when it is unknown and not recalled, not fixed, or does not
  // expand.
  const ZORInsIO::Path& FolderOf(const std::string& variable);
  // Nothing when the folder is empty or `dest` does not stay inside it.
  std::optional<ZORInsIO::Path> Resolve(const std::string& variable, const std::string& dest);
  // As Resolve, but throws FileActionError in place of giving nothing.
  ZORInsIO::Path Require(const std::string& variable, const std::string& dest);
  // The folder of `variable` as the writers reach it: the links on the way that exist are followed,
  // so that two spellings of one folder give one path. Empty when the folder is. Asked once the
  // target is there, before the files are written.
  const ZORInsIO::Path& ReachedFolderOf(const std::string& variable);
  // As Resolve, in the folder that ReachedFolderOf gives: where the file lands, however the folder
  // is spelled.
  std::optional<ZORInsIO::Path> Reached(const std::string& variable, const std::string& dest);
  // Why no file may go to the folder of `variable`: it leads to one of the installer's own folders
  // of the target, or into one. Empty when files may.
  std::string RefuseRecordFolder(const std::string& variable);
  // InstBkp under TARGET_PATH; empty when that is.
  ZORInsIO::Path BackupFolder();
  // Gives the target bundle its folder unless it has one. False when the media's operating-system
  // folder does not lie under TARGET_PATH.
  bool PlaceTargetBundle();
  // An empty folder that could not be removed, and the call and the system's words for why.
  struct StayingFolder {
    ZORInsIO::Path path;
    std::string reason;
  };
  // Removes `folder` and its ancestors, for as long as they are empty, up to TARGET_PATH (which
  // goes as well) or, outside it, below the folder of `variable`: a target folder elsewhere may be
  // one that the administrator gave, and stays. A missing folder passes on to its parent. Gives the
  // empty folder that could not be removed, with a line in the Errors log, if any.
  std::optional<StayingFolder> PruneUpwards(ZORInsIO::Path folder, const std::string& variable);

 private:
  const ZORInsAction& action_;
  std::unordered_map<std::string, ZORInsIO::Path> folders_;
  std::unordered_map<std::string, ZORInsIO::Path> reached_;
  std::unordered_map<std::string, std::string> recorded_;
};

// Running as root, why no file may be written below the target folder `top`: it, a link on the way
// to it or a folder above it is one that another user could change. Empty when files may, and for
// another user's run.
std::string RefuseUntrustedTargetFolder(const ZORInsIO::Path& top);

// The Path variable of a folder that the path `text`, an attribute as written, begins with, as
// "^e(DATA_PATH)/x.conf" does; empty when it begins with none. Its folder is the target folder of
// what an action other than the file action writes there.
std::string LeadingFolderVariable(const ZORInsAction& action, const std::string& text);

// For such an action, which writes below the folder of `variable`: why it may not, by the rule of
// RefuseUntrustedTargetFolder. Empty when it may, when `variable` is empty and while it has no
// value; the folders below are left to the walk, which takes a service user's folder there.
std::string RefuseUntrustedFolderOf(const ZORInsAction& action, const std::string& variable);
