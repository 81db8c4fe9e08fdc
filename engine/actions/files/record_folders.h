// The places that a media's actions may not write or remove: the installation folder itself and
// the folders above it, and the installer's own folders in it (InstallData, InstBkp) with all that
// they hold. An action that changed them would leave an installation that nothing can take up
// again.
#pragma once

#include <optional>
#include <string>

#include "setupbase/io/path.h"

class ZORInsAction;

class RecordFolders {
 public:
  // The installation folder is the value of TARGET_PATH; while it has none, nothing is kept.
  explicit RecordFolders(const ZORInsAction& action);
  explicit RecordFolders(const ZORInsIO::Path& target);

  // The installation folder as it was given; empty while there is none.
  const std::string& target() const { return given_; }
  // `path` as actions take it: a relative path lies in the installation folder, while there is one.
  std::string InTarget(const std::string& path) const;

  // The reason to refuse an action that writes or removes `path`; nothing when it may. `for_log` is
  // the path as messages may tell it. Links are resolved as far as the paths exist.
  std::optional<std::string> RefuseChange(const std::string& path,
                                          const std::string& for_log) const;
  // As RefuseChange, for an action that only creates `path` or adds to it: the installation folder,
  // the folders above it and the installer's folders themselves are fine, what they hold is not.
  std::optional<std::string> RefuseAddition(const std::string& path,
                                            const std::string& for_log) const;
  // As RefuseChange for a file that a media delivers to `path`, by the texts alone, so that it is
  // quick enough for every file of a media. `target` is the installation folder.
  static std::optional<std::string> RefuseDelivery(const ZORInsIO::Path& target,
                                                   const ZORInsIO::Path& path);
  // As RefuseAddition for copying the tree `source` into the folder `dest`, which may hold the
  // installation folder but may not be one of the installer's folders: the source may bring
  // nothing into them. `for_log` names `dest`.
  std::optional<std::string> RefuseCopy(const std::string& source, const std::string& dest,
                                        const std::string& for_log) const;

 private:
  // The reserved folder that holds `location`, or nothing.
  const char* ReservedFolderOf(const std::string& location) const;

  std::string given_;
  // Resolved, and ending with a separator; empty when nothing is kept.
  std::string target_;
};
