#include "system/paths/folders.h"

#include <optional>
#include <string>

#include "system/app/environment.h"
#include "system/paths/kept_text.h"
#include "system/paths/path.h"
#include "system/strings/unicode_string.h"

namespace sysnet {
namespace {

std::optional<std::string> FolderOf(const VEKUnicodeString& text) {
  const ZORSysPath folder{text};
  return folder.IsValid() ? std::optional{folder.Utf8()} : std::nullopt;
}

std::optional<std::string> ReadHome() {
  VEKUnicodeString home;
  ZORGetEnvInt("HOME", &home);
  return FolderOf(home);
}

std::optional<std::string> ReadResourceFolder() {
  VEKUnicodeString folders;
  ZORGetEnvInt("VEKInstallPath", &folders);
  const int colon = folders.SearchSubString(":");
  return FolderOf(colon < 0 ? folders : folders.SubString(0, colon));
}

constinit KeptText home_folder;
constinit KeptText document_folder;
constinit KeptText resource_folder;

}  // namespace

const char* HomeFolder() { return home_folder.Get(ReadHome); }
const char* DocumentFolder() { return document_folder.Get(ReadHome); }
const char* ResourceFolder() { return resource_folder.Get(ReadResourceFolder); }

}  // namespace sysnet
