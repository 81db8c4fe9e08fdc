#include "console/launcher/installer_environment.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "setupbase/io/environment.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/system_info.h"

namespace launcher {
namespace {

using ZORInsIO::Path;

constexpr char kVolumePathPrefix[] = "ZORAdmInstVolumePath_";

// A value that the administrator has set stands. The environment's dump is not among them: it would
// keep every token and password of the administrator's shell.
constexpr std::pair<const char*, const char*> kDefaults[] = {
    {"TEMP", "/tmp"},
    {"ZORAdmInstDebugEverything", "1"},
    {"ZORAdmInstDebugError", "1"},
    {"ZORAdmInstDebugAction", "f"},
};

// More volumes than any media spans; each is looked for in turn.
constexpr int kMostVolumes = 99;

// One volume where the media says nothing. Read only as a regular file, without waiting: the
// installer judges who may have written it, as it judges the media's descriptions.
int ReadVolumeCount(const Path& media) {
  const std::string path = (media + "volumes.txt").GetPath();
  const ZORInsIO::FileDescriptor file =
      ZORInsIO::OpenToRead(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!file) return 1;
  struct stat status;
  if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    throw std::runtime_error{"The number of volumes cannot be read: " + path + " is no file."};
  }
  int count = 1;
  std::istringstream{file.ReadToEnd().value_or("")} >> count;
  if (count > kMostVolumes) {
    throw std::runtime_error{path + " gives " + std::to_string(count) +
                             " volumes; a media has at most " + std::to_string(kMostVolumes) + "."};
  }
  return std::max(count, 1);
}

// The installer trusts these variables without looking, so those of an outer media must go.
void ForgetVolumes() {
  for (const std::string& entry : ZORInsSys::GetEnvironment()) {
    if (entry.starts_with(kVolumePathPrefix)) Export(entry.substr(0, entry.find('=')), "");
  }
}

}  // namespace

void Export(const std::string& name, const std::string& value) {
  const std::string copy = "ZOR_BAK_" + name;
  if (ZORInsEnv::GetEnv(copy).empty())
    ZORInsEnv::PutEnv(copy, "ZOR_BAK=" + ZORInsEnv::GetEnv(name));
  ZORInsEnv::PutEnv(name, value);
}

void ExportVolumes(const Path& media) {
  const int count = ReadVolumeCount(media);
  ForgetVolumes();
  Export("ZORAdmInstVolumesCount", std::to_string(count));
  // Beside where the first really is, when a link leads to it.
  const Path beside = Path{ZORInsIO::ResolveLinks(media.GetPath())}.GetParent();
  for (int volume = 1; volume <= count; ++volume) {
    const std::string number = std::to_string(volume);
    const std::string folder = (volume == 1 ? media : beside + number).GetPath();
    if (ZORInsIO::Exists(folder) && ZORInsIO::IsDirectory(folder)) {
      Export(kVolumePathPrefix + number, folder);
    }
  }
}

std::string CatalogPath(const Path& media, const Path& installer) {
  const Path of_media = media + "installer/catalogs";
  const Path of_installer = installer + "catalogs";
  if (of_media == of_installer) return of_installer.GetPath();
  return of_media.GetPath() + Path::ConcatSep + of_installer.GetPath();
}

void ExportInstallerEnvironment(const Path& media, const Path& installer) {
  Export("ZORAdmInstCurrentMediaDir", media.GetPath());
  Export("ZORAdmInstOriginalMediaDir", media.GetPath());
  ExportVolumes(media);

  Export("VEKInst", installer.GetPath());
  Export("VEKInstallPath", installer.GetPath());
  Export("VEKDictionaryPath", (installer + "dictionary").GetPath());
  Export("VEKGraphicPath", (installer + "graphic").GetPath());
  Export("VEKReffilesPath", (installer + "reffiles").GetPath());
  Export("VEKMsgCatalogPath", CatalogPath(media, installer));

  for (const auto& [name, value] : kDefaults) {
    if (ZORInsEnv::GetEnv(name).empty()) Export(name, value);
  }
}

}  // namespace launcher
