// Where each kind of run gets its media from.

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/environment.h"
#include "engine/core/ui/communication.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/media/state/built_in_media.h"
#include "engine/media/state/db.h"
#include "engine/variables/user_intentions.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/environment.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/find_file.h"
#include "setupbase/io/path.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/system_info.h"

namespace {

using ZORInsIO::FindFile;
using ZORInsIO::Path;

void LoadBuiltIn(ZORInsMedia& media, const std::string& media_text,
                 const std::string& features_text) {
  std::istringstream description{media_text};
  media.LoadMediaXML(description, "Uninstall media");
  std::istringstream features{features_text};
  media.LoadMetaTOC(features, "Uninstall TOC");
}

bool IsMediaFolder(const std::string& folder) {
  return ZORInsIO::Exists(folder + Path::Sep + kMetaTOCFile);
}

// Links are not followed: one to a folder above, or into /proc, would make the walk endless.
void FindMediaFolders(const std::string& top, std::vector<std::string>& found) {
  for (FindFile entry{top, ZORInsIO::Type::Directory}; !entry.End(); entry.Next()) {
    if (ZORInsCommunication::GetInstance().GetExitInstaller()) return;
    if (entry.GetType().Has(ZORInsIO::Type::Link)) continue;
    if (IsMediaFolder(entry.GetPath())) {
      found.push_back(entry.GetPath());
    } else {
      FindMediaFolders(entry.GetPath(), found);
    }
  }
}

// The copy that an installation keeps of the description of its highest level, in the folder
// above `given`.
std::string FindNewestMedia(const Path& given) {
  const Path install_data = given.GetParent();
  std::vector<std::string> found;
  std::optional<ZORInsVersion> newest;
  if (!install_data.IsEmpty()) {
    for (FindFile entry{install_data.GetPath(), ZORInsIO::Type::Directory}; !entry.End();
         entry.Next()) {
      const auto level = ZORInsVersion::Parse(entry.GetName());
      if (level && (!newest || *level > *newest)) newest = *level;
    }
  }
  // Without a level there is nothing to search, and the folder itself may be the root.
  if (newest) FindMediaFolders((install_data + newest->GetText()).GetPath(), found);
  if (found.empty()) {
    throw ZORInsError::Exception{"Cannot reconfigure installation: neither " + given.GetPath() +
                                     " nor the highest level in the folder above it holds a "
                                     "media description.",
                                 ZORInsDB::kModule.Fatal()};
  }
  if (found.size() != 1) {
    throw ZORInsError::Exception{
        "Cannot reconfigure installation with multiple medias of the same version.",
        ZORInsDB::kModule.Fatal()};
  }
  return found.front();
}

// The folders of the texts that the run shows: those that the catalogs are looked for in, and the
// installer's folder of licences.
std::vector<std::string> TextFolders() {
  std::vector<std::string> folders;
  std::istringstream catalogs{ZORInsEnv::GetEnv(kCatalogPathVariable)};
  for (std::string folder; std::getline(catalogs, folder, Path::ConcatSepC);) {
    if (!folder.empty()) folders.push_back(folder);
  }
  if (const std::string installer = ZORInsEnv::GetEnv(kInstallerPathVariable); !installer.empty()) {
    folders.push_back((Path{installer} + kLicencesFolder).GetPath());
  }
  return folders;
}

// The archives' folders of the media in `folder` and of each other volume that the launcher found.
std::vector<std::string> ArchiveFolders(const Path& media) {
  std::vector<std::string> folders{(media + kArchivesFolder).GetPath()};
  for (const std::string& entry : ZORInsSys::GetEnvironment()) {
    if (!entry.starts_with(kVolumePathVariablePrefix)) continue;
    const Path volume{entry.substr(entry.find('=') + 1)};
    if (!volume.IsEmpty() && volume != media)
      folders.push_back((volume + kArchivesFolder).GetPath());
  }
  return folders;
}

}  // namespace

std::unique_ptr<ZORInsDB> ZORInsDB::InitForInstall(const std::string& media_folder,
                                                   ZORInsEnum::UIMode ui_mode) {
  auto state = std::make_unique<ZORInsDB>(ui_mode);
  ZORInsEnv::PutEnv(kCurrentMediaDirVariable, media_folder);
  state->ReadMediaFolder(media_folder);
  return state;
}

void ZORInsDB::InitForReconfigure(const std::string& media_folder) {
  SetRunKind(InstallMode::Reconfig);
  const Path given{media_folder};
  if (IsMediaFolder(given.GetPath())) return ReadMediaFolder(media_folder);
  const std::string newest = FindNewestMedia(given);
  answers_->Add(kTargetPathVariable, given.GetParent().GetParent().GetPath(), /*fixed=*/true);
  ReadMediaFolder(newest);
}

void ZORInsDB::InitForUninstall(const std::string& target) {
  SetRunKind(InstallMode::Uninstall);
  answers_->Add(kTargetPathVariable, target, /*fixed=*/true);
  ZORInsEnv::PutEnv(kUninstallPathVariable, target);
  LoadBuiltIn(*media_, ZORInsGetUninstallerMediaText(), ZORInsGetUninstallerFeaturesText());
  built_in_media_ = media_;
}

void ZORInsDB::InitForSoftwareMgt(const std::string& target) {
  SetRunKind(InstallMode::SoftwareMgt);
  answers_->Add(kTargetPathVariable, target, /*fixed=*/true);
  LoadBuiltIn(*media_, ZORInsGetSoftwareMgtMediaText(), ZORInsGetSoftwareMgtFeaturesText());
}

void ZORInsDB::SetRunKind(InstallMode mode) {
  install_mode_ = mode;
  ZORInsCommunication::GetInstance().installMode = mode;
}

void ZORInsDB::ReadMediaFolder(const std::string& folder) {
  const Path media{folder};
  meta_toc_path_ = (media + kMetaTOCFile).GetPath();
  media_xml_path_ = (media + kMediaXMLFile).GetPath();
  media_db_path_ = (media + kMediaDBFile).GetPath();
  // They choose what root installs, where, and which programs it runs, and on how many volumes the
  // launcher looks for it; the archives that they list are checked against their hashes.
  for (const std::string* description : {&media_xml_path_, &meta_toc_path_, &media_db_path_}) {
    ZORInsIO::RequireTrustedInput(*description);
  }
  ZORInsIO::RequireTrustedInput((media + kVolumesFile).GetPath());
  // What the administrator is told and asked: the catalogs and the licences are read by name when
  // a text is first needed, so their folders are judged whole now.
  for (const std::string& texts : TextFolders()) ZORInsIO::RequireTrustedInputs(texts);
  // Their hashes stop a changed content, but not another user's pipe, or her link to a file that
  // only root may read, at an archive's name.
  for (const std::string& archives : ArchiveFolders(media))
    ZORInsIO::RequireTrustedInputs(archives);
  media_->LoadMediaXML(media_xml_path_);
  media_->LoadMetaTOC(meta_toc_path_);
  media_->SetMediaDB(media_db_path_);
  media_->CheckFileList();
  media_->CheckDescription();
}
