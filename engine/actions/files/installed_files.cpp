#include "engine/actions/files/installed_files.h"

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/actions/files/errors.h"
#include "engine/actions/files/file_action.h"
#include "engine/actions/files/file_list.h"
#include "engine/actions/files/target_folders.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/media/records/folder_listing.h"
#include "engine/media/records/install_data.h"
#include "engine/media/records/installed_components.h"
#include "engine/media/records/record_file.h"
#include "engine/media/records/snapshot.h"
#include "engine/vocabulary/reserved_names.h"
#include "platform/zip/archive.h"
#include "setupbase/io/file_system.h"
#include "setupbase/text/strings.h"

namespace {

constexpr char kShippedModes[] = "SELECT dest, target, shipped FROM GivenModes";

using ZORInsEnum::InstallMode;
using ZORInsIO::Path;

// Feature ids by the root feature of the media that installed them.
using FeaturesByMedia = std::map<std::string, std::set<std::string>>;

struct Shared {
  InstalledFilesContainer container;
  bool initialised = false;
};

Shared& GetShared() {
  static auto& shared = *new Shared;
  return shared;
}

// Software management lets in an unfinished run only when it is an upgrade, which a rollback takes
// back: the installed files are then those of the level that it had begun to install.
bool WorksOnUnfinishedUpgrade(const Path& install_data, InstallMode mode) {
  return mode == InstallMode::SoftwareMgt &&
         IsRecordPresent((install_data + kIncompleteFolder).GetPath());
}

// After an unfinished run, an uninstallation removes the files of both levels: the one that the run
// was to replace, and the one that it had begun to install.
std::vector<std::string> ComponentsFiles(const Path& install_data, InstallMode mode) {
  const std::string finished = (install_data + kInstalledComponentsFile).GetPath();
  const std::string unfinished =
      (install_data + kIncompleteFolder + kInstalledComponentsFile).GetPath();
  std::vector<std::string> files{finished};
  if (WorksOnUnfinishedUpgrade(install_data, mode)) files = {unfinished};
  if (mode == InstallMode::Uninstall) files.push_back(unfinished);
  std::erase_if(files, [](const std::string& file) { return !IsRecordPresent(file); });
  return files;
}

// Also gives the values that the records hold.
std::map<std::string, FeaturesByMedia> FeaturesByLevel(
    const ZORInsAction& caller, const Path& install_data,
    std::unordered_map<std::string, std::string>& values) {
  const InstallMode mode = ZORInsAction::GetInstallMode();
  const std::vector<std::string> components_files = ComponentsFiles(install_data, mode);
  if (components_files.empty()) return {};
  ZORInsInstallData records;
  records.Load(install_data, caller.GetMedia().GetLevel(), mode);
  if (WorksOnUnfinishedUpgrade(install_data, mode)) {
    records.ReadRecordFile((install_data + kIncompleteFolder + kIncompleteRecordFile).GetPath(),
                           caller.GetMedia().GetLevel(), mode,
                           ZORInsInstallData::UserValues::kAsPreviousInstall);
  }
  for (const ZORInsVariableSetting& setting : records.GetSettings()) {
    if (!setting.HasItem()) values[setting.GetName()] = setting.GetValue();
  }

  // The other media of a level made of several keep their files through an upgrade of this one.
  const ZORInsMedia& media = caller.GetMedia();
  const bool own_only =
      mode == InstallMode::Upgrade && ZORInsInstalledComponents::UpgradesOwnProductsOnly(media);
  std::map<std::string, FeaturesByMedia> features;
  for (const std::string& components_file : components_files) {
    ZORInsInstalledComponents components;
    components.Read(components_file);
    for (const std::string& type : caller.GetAvailableTypes()) {
      const auto of_type = components.GetTable().find(type);
      if (of_type == components.GetTable().end()) continue;
      for (const auto& [name, component] : of_type->second) {
        if (own_only && component.media != media.GetRootFeature()) continue;
        const std::string& level = component.level.GetText();
        const std::string ids = records.GetComponentFeatures(level, name);
        for (std::string& id : ZORInsString::Split(ids, ',', /*keep_empty=*/false)) {
          features[level][component.media].insert(std::move(id));
        }
      }
    }
  }
  return features;
}

// Opening an archive also completes it when an interrupted run has left it open.
bool ReadsBackups(const ZORInsAction& caller) {
  return ZORInsAction::GetInstallMode() == InstallMode::Additional ||
         caller.GetMedia().GetTypeBits() == ZORInsMedia::TypeBits::kQrb ||
         ZORInsAction::GetRecoveryMode() != ZORInsEnum::IncompleteChoice::kNotAsked;
}

void LogMissing(const std::string& path) {
  LogFileError("File \"" + path + "\" doesn't exist. InstallData directory is corrupted.");
}

}  // namespace

// Reads the files of one level into the container.
class InstalledFilesContainer::Loader {
 public:
  Loader(InstalledFilesContainer& container, const std::string& level)
      : files_{container.files_}, level_{std::make_shared<ZORInsVersion>(level)} {}

  const std::shared_ptr<const ZORInsVersion>& GetLevel() const { return level_; }

  void OpenBackups(const Path& folder) {
    // A listing that fails would make every saved file look unsaved.
    for (const folder_listing::Entry& file : folder_listing::List(
             folder, ZORInsIO::Type::File, folder_listing::WhenMissing::kListEmpty)) {
      if (file.name.ends_with(kArchiveExtension) &&
          Failed(backups_[file.name].OpenZip(file.path, ZipMode::kReadBackup))) {
        LogFileError("Failed to open ZIP file: " + file.path);
      }
    }
  }

  // Whether all the features could be read.
  bool ReadMedia(const Path& folder, const std::set<std::string>& feature_ids) {
    const std::string database_path = (folder + kMediaDBFile).GetPath();
    ZORInsSQLiteDB database;
    if (!database.Open(database_path)) {
      LogMissing(database_path);
      LogFileError(database.GetErrorMessage());
      return false;
    }
    const std::string description_path = (folder + kMediaXMLFile).GetPath();
    if (!ZORInsIO::Exists(description_path)) LogMissing(description_path);
    ZORInsMedia media;
    media.LoadMediaXML(description_path);

    bool complete = true;
    for (const std::string& id : feature_ids) {
      try {
        FileList rows{media, database, id, "Container::Init"};
        while (std::optional<FileRow> row = rows.Next()) Add(std::move(*row));
      } catch (const FileActionError& error) {
        LogFileError(error.what());
        complete = false;
      }
    }
    ReadShippedModes(database);
    return complete;
  }

 private:
  bool IsInBackup(const FileRow& row) const {
    const auto archive = backups_.find(row.target + kArchiveExtension);
    return archive != backups_.end() && archive->second.HasEntry(Path{row.dest}.GetSubPath());
  }

  // Where the level gave a file another mode than its media ships, the records keep that one too.
  void ReadShippedModes(const ZORInsSQLiteDB& database) {
    ZORInsSQLiteStatement shipped;
    try {
      if (!shipped.Prepare(kShippedModes, database)) return;  // None was given.
      while (shipped.Step()) {
        const auto file = files_.find(shipped.GetText(1) + shipped.GetText(0));
        if (file != files_.end() && file->second.level == level_) {
          file->second.shipped = ZORInsIO::ToPermissionBits(shipped.GetInt(2));
        }
      }
    } catch (const std::runtime_error& error) {
      LogFileError(error.what());
    }
  }

  void Add(FileRow row) {
    InstalledFile& file = files_[row.target + row.dest];
    const bool earlier = file.level != nullptr;
    if (earlier && *file.level >= *level_) {
      file.earlier |= *file.level > *level_;
      return;
    }
    const bool in_backup = IsInBackup(row);
    file = {.dest = std::move(row.dest),
            .target = std::move(row.target),
            .hash = std::move(row.hash),
            .permissions = row.permissions,
            .shipped = row.permissions,
            .level = level_,
            .inBackup = in_backup,
            .doNotCheck = row.do_not_check,
            .inBundle = row.in_bundle,
            .earlier = earlier};
  }

  std::unordered_map<std::string, InstalledFile>& files_;
  std::shared_ptr<const ZORInsVersion> level_;
  std::map<std::string, VEKSysZipFile> backups_;  // By file name.
};

InstalledFilesContainer& InstalledFilesContainer::GetInstance(const ZORInsAction& caller) {
  Shared& shared = GetShared();
  if (!shared.initialised) {
    shared.container = {};
    shared.container.Init(caller);
    shared.initialised = true;
  }
  return shared.container;
}

void ZORInsActionFile::ResetInstalledFilesData() { GetShared() = {}; }

void InstalledFilesContainer::Init(const ZORInsAction& caller) {
  TargetFolders folders{caller};
  const std::optional<Path> install_data = folders.Resolve(kTargetPathVariable, kInstallDataFolder);
  if (!install_data) return;
  std::map<std::string, FeaturesByMedia> levels;
  try {
    levels = FeaturesByLevel(caller, *install_data, recorded_values_);
  } catch (const std::exception& error) {
    // Going on would take every installed file for one that nothing installed.
    throw std::runtime_error{
        "The records in " + install_data->GetPath() +
        " cannot be read, so the installed files are not known: " + error.what()};
  }
  for (const auto& [level, medias] : levels) {
    Loader loader{*this, level};
    if (!newest_level_ || *loader.GetLevel() > *newest_level_) newest_level_ = loader.GetLevel();
    if (ReadsBackups(caller)) loader.OpenBackups(folders.BackupFolder() + level);
    ++level_count_;
    for (const auto& [media, feature_ids] : medias) {
      complete_ &=
          loader.ReadMedia(snapshot::DescriptionFolder(*install_data, level, media), feature_ids);
    }
  }
}

InstalledFilesContainer InstalledFilesContainer::GetSingleVersion() const {
  if (level_count_ != 1) {
    throw std::runtime_error{
        "Multiple versions of installed files not supported by InstalledFilesContainer"};
  }
  return *this;
}

bool InstalledFilesContainer::HoldsBundleEntries(bool obsolete_only) const {
  for (const auto& [key, file] : files_) {
    if (file.inBundle && (file.obsolete || !obsolete_only)) return true;
  }
  return false;
}

InstalledFile* InstalledFilesContainer::Find(const std::string& target, const std::string& dest) {
  const auto found = files_.find(target + dest);
  return found == files_.end() ? nullptr : &found->second;
}

const InstalledFile* InstalledFilesContainer::Find(const std::string& target,
                                                   const std::string& dest) const {
  const auto found = files_.find(target + dest);
  return found == files_.end() ? nullptr : &found->second;
}
