#include "engine/actions/files/record_folders.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/actions/action.h"
#include "engine/media/layout.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/file_system.h"

namespace {

// Where `path` is, or will be, once the links that exist are resolved, ending with a separator so
// that a folder's location is a prefix of the locations inside it and of no others.
std::string Locate(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  if (error) resolved = fs::path{path}.lexically_normal();
  std::string location = resolved.string();
  if (!location.ends_with('/')) location += '/';
  return location;
}

std::string TargetOf(const ZORInsAction& action) try {
  return action.ExpandVariable(kTargetPathVariable).value;
} catch (const std::exception&) {
  return {};
}

std::string Refusal(const std::string& for_log, const std::string& reason) {
  return "An action may not change " + for_log + ": " + reason;
}

}  // namespace

RecordFolders::RecordFolders(const ZORInsAction& action)
    : RecordFolders{ZORInsIO::Path{TargetOf(action)}} {}

RecordFolders::RecordFolders(const ZORInsIO::Path& target)
    : given_{target.GetPath()}, target_{target.IsEmpty() ? std::string{} : Locate(given_)} {}

std::string RecordFolders::InTarget(const std::string& path) const {
  if (path.empty() || given_.empty() || ZORInsIO::Path{path}.IsAbsolute()) return path;
  return (ZORInsIO::Path{given_} + path).GetPath();
}

const char* RecordFolders::ReservedFolderOf(const std::string& location) const {
  for (const char* folder : kRecordFolders) {
    if (location.starts_with(target_ + folder + ZORInsIO::Path::SepC)) return folder;
  }
  return nullptr;
}

std::optional<std::string> RecordFolders::RefuseChange(const std::string& path,
                                                       const std::string& for_log) const {
  if (target_.empty() || path.empty()) return std::nullopt;
  const std::string location = Locate(path);
  if (location == target_) return Refusal(for_log, "it is the installation folder.");
  if (target_.starts_with(location)) return Refusal(for_log, "it holds the installation folder.");
  const char* folder = ReservedFolderOf(location);
  if (folder != nullptr && location == target_ + folder + '/') {
    return Refusal(for_log, "it is the installer's own folder " + std::string{folder} + '.');
  }
  return RefuseAddition(path, for_log);
}

std::optional<std::string> RecordFolders::RefuseAddition(const std::string& path,
                                                         const std::string& for_log) const {
  if (target_.empty() || path.empty()) return std::nullopt;
  const std::string location = Locate(path);
  const char* folder = ReservedFolderOf(location);
  if (folder == nullptr || location == target_ + folder + '/') return std::nullopt;
  return Refusal(for_log, "it lies in the installer's own folder " + std::string{folder} + '.');
}

std::optional<std::string> RecordFolders::RefuseDelivery(const ZORInsIO::Path& target,
                                                         const ZORInsIO::Path& path) {
  const std::optional<std::string> name = ZORInsIO::NameInside(target, path);
  if (!name || !IsInRecordFolder(*name)) return std::nullopt;
  return Refusal(path.GetPath(), "it lies in the installer's own folder " +
                                     name->substr(0, name->find(ZORInsIO::Path::SepC)) + '.');
}

std::optional<std::string> RecordFolders::RefuseCopy(const std::string& source,
                                                     const std::string& dest,
                                                     const std::string& for_log) const {
  if (target_.empty() || dest.empty()) return std::nullopt;
  if (auto refusal = RefuseAddition(dest, for_log)) return refusal;
  const std::string location = Locate(dest);
  // Unlike a new folder there, a copy into an installer's folder puts files inside it.
  if (const char* folder = ReservedFolderOf(location)) {
    return Refusal(for_log, "it is the installer's own folder " + std::string{folder} + '.');
  }
  if (!target_.starts_with(location)) return std::nullopt;
  // The part of the source that lands on the installation folder.
  const std::string below = target_.substr(location.size());
  for (const char* folder : kRecordFolders) {
    const std::string reached = ZORInsIO::Path::TidySeparators(source + '/' + below + folder);
    if (ZORInsIO::GetTypeIfPresent(reached)) {
      return Refusal(for_log, "it would be copied into the installer's own folder " +
                                  std::string{folder} + '.');
    }
  }
  return std::nullopt;
}
