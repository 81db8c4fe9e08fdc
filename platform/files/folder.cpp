#include "platform/files/folder.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <utility>

#include "system/strings/string_list.h"
#include "system/strings/unicode_string.h"

HRESULT VEKOpenDirectory(const std::string& path, VEKDirectory& directory) {
  VEKCloseDirectory(directory);
  const std::unique_ptr<DIR, int (*)(DIR*)> stream{opendir(path.c_str()), closedir};
  if (!stream) return kFail;

  std::deque<std::string> names;
  for (errno = 0; const dirent* entry = readdir(stream.get()); errno = 0) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) return kFail;
  std::ranges::sort(names);
  directory.unread_names = std::move(names);
  return kOk;
}

HRESULT VEKReadDirectory(VEKDirectory& directory, std::string& name, bool& at_end) {
  at_end = directory.unread_names.empty();
  if (!at_end) {
    name = std::move(directory.unread_names.front());
    directory.unread_names.pop_front();
  }
  return kOk;
}

void VEKCloseDirectory(VEKDirectory& directory) { directory.unread_names.clear(); }

HRESULT VEKListDirectory(const VEKUnicodeString& folder, VEKListValVEKUnicodeString& names) {
  names.RemoveAll();
  VEKDirectory directory;
  if (Failed(VEKOpenDirectory(folder.ConvertToChar(), directory))) return kFail;
  for (const std::string& name : directory.unread_names) names.Append(name.c_str());
  return kOk;
}

std::string VEKMakePath(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.ends_with('/') ? folder + name : folder + '/' + name;
}
