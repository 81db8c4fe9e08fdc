// FileAction, which installs the files that media.db lists for a feature.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/actions/action.h"

class VEKSysZipFile;
class ZORInsBundle;
struct Delivery;
namespace ZORInsIO {
class Path;
}

// Over an existing installation it leaves unchanged and newer files alone, and saves each file that
// it replaces under InstBkp first.
class ZORInsActionFile final : public ZORInsAction {
 public:
  enum ErrorNumber { kDeleteFailed = 4, kMissingArchive = 5, kExtractFailed = 6 };
  static constexpr ActionErrorKey kErrorKeys[] = {{kDeleteFailed, "DeleteFailed"},
                                                  {kMissingArchive, "MissingArchive"},
                                                  {kExtractFailed, "ExtractFailed"}};

  explicit ZORInsActionFile(ActionDeclaration declaration);
  ~ZORInsActionFile() override;

  int GetVolume() const override { return volume_; }

  // Whether a folder that its files go to is named by a variable that the panels have yet to fix:
  // until then the installation would fail, so an early one waits. A variable that the media does
  // not declare never gets fixed, and lets it run into that failure.
  bool WaitsForFolders() const;

  // Copies the feature's archive below `cache_folder` instead of installing it. Unlike Execute it
  // lets exceptions through.
  ResultCode FillCache(const std::string& cache_folder);

  // Where `dest` starts with the media's operating-system folder `token`, puts the value of ZOR_OS
  // in its place, if that is set.
  static void ReplaceOSDirectory(std::string& dest, const std::string& token);

  // What file installation, removal and software management share for the life of the process.

  // The installation's own resource bundle. It has no folder until its first user sets one.
  static ZORInsBundle& GetTargetBundle();
  // The bundle that saves the replaced entries of `level`.
  static ZORInsBundle& GetBundle(const std::string& level, const ZORInsIO::Path& backup_folder);
  // The archive that saves the replaced files of `level` under the folder of `variable`, open for
  // adding. Null, with the reason queued, when it cannot be opened.
  static VEKSysZipFile* GetBackupArchive(const std::string& level, const std::string& variable,
                                         const ZORInsIO::Path& backup_folder);
  // Saves `file` under its path within `target_folder`. The first copy of a name stays. True only
  // when the archive holds the file.
  static bool AddToBackupArchive(const ZORInsIO::Path& file, const std::string& level,
                                 const std::string& variable, const ZORInsIO::Path& target_folder,
                                 const ZORInsIO::Path& backup_folder);
  // Closes every archive and bundle, then throws the first failure, if there was one. The target
  // bundle stays as it was when a bundle with its saved entries could not be written.
  static void CloseBackupArchives();
  // The next InstalledFilesContainer::GetInstance reads the records again.
  static void ResetInstalledFilesData();
  // Forgets which target folders were created.
  static void ResetExistingDirectories();

 private:
  ResultCode DoExecute() override;
  ResultCode DoBack() override;
  bool IsBefore(const ZORInsAction& other) const override;
  std::int64_t GetDefaultDuration() const override { return DurationByDiskSpace(); }
  ZORInsEnum::ModalAnswers GetDefaultAnswers(ResultCode code) const override;

  int volume_;
  std::unique_ptr<Delivery> delivery_;  // Null while there is nothing to undo.
};
