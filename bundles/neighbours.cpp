#include "bundles/neighbours.h"

#include <sys/stat.h>

#include <cerrno>

ZORSysPath FolderOf(const ZORSysPath& path) {
  const ZORSysPath parent = path.GetParent();
  return parent.IsValid() || !path.IsRelative() ? parent : ZORSysPath{"."};
}

ZORSysPath WorkingNameOf(const ZORSysPath& path) {
  if (!path.IsValid()) return {};
  std::string text = path.Utf8();
  const std::size_t separator = text.rfind('/');
  text.insert(separator == std::string::npos ? 0 : separator + 1, 1, '~');
  return ZORSysPath{text.c_str()};
}

bool IsMissing(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) != 0 && errno == ENOENT;
}

bool IsDanglingLink(const std::string& path) {
  struct stat status;
  return IsMissing(path) && lstat(path.c_str(), &status) == 0;
}
