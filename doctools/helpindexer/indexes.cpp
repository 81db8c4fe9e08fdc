#include "doctools/helpindexer/indexes.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/folder.h"
#include "setupbase/io/staged_file.h"
#include "setupbase/io/whole_file.h"

namespace helpindexer {
namespace {

using ZORInsIO::StagedFile;

constexpr std::size_t kBlockSize = 64 * 1024;

enum class Kind { kFile, kFolder };

// Writes one line to the standard error and gives false.
bool Complain(const auto&... pieces) {
  (std::cerr << ... << pieces) << '\n';
  return false;
}

bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR; }

// The entries of one kind: none when the folder is not there, nothing (with a line) when it may not
// be read. An entry that vanishes while it is looked at is left out.
std::optional<std::vector<std::string>> ListNames(const std::string& folder, Kind kind) {
  VEKDirectory directory;
  if (Failed(VEKOpenDirectory(folder, directory))) {
    const int error = errno;
    if (IsMissing(error)) return std::vector<std::string>{};
    Complain("Cannot read folder ", folder, ": ", std::strerror(error));
    return std::nullopt;
  }
  std::vector<std::string> names;
  std::string name;
  for (bool at_end; Succeeded(VEKReadDirectory(directory, name, at_end)) && !at_end;) {
    VEKFileInfo info;
    const std::string path = VEKMakePath(folder, name);
    if (VEKGetFileInfo(path, info) != 0) {
      const int error = errno;
      if (IsMissing(error)) continue;
      Complain("Cannot access information on ", path, ": ", std::strerror(error));
      return std::nullopt;
    }
    if (info.IsDirectory() == (kind == Kind::kFolder)) names.push_back(name);
  }
  return names;
}

bool CopyContent(const StagedFile& output, const std::string& path) {
  VEKFile input;
  std::uint64_t size = 0;
  if (Failed(VEKFOpen(path, "rb", input))) {
    return Complain("Cannot open file ", path, " for reading");
  }
  if (Failed(VEKFSize(input, size))) return Complain("Cannnot get size for file ", path, " ");
  if (size == 0) std::cout << "File " << path << " is empty\n";

  std::array<char, kBlockSize> block;
  for (std::uint64_t copied = 0; copied < size; copied += block.size()) {
    const std::size_t count = std::min<std::uint64_t>(block.size(), size - copied);
    std::size_t done = 0;
    if (Failed(VEKFRead(input, block.data(), count, done)) || done != count) {
      return Complain("ZORAdmPostInstallXml reads only ", copied + done, " bytes instead of ", size,
                      " bytes in file ", path);
    }
    if (!output.Write({block.data(), count}, &done)) {
      return Complain("ZORAdmPostInstallXml writes only ", copied + done, " bytes instead of ",
                      size, " bytes");
    }
  }
  return true;
}

bool ConcatFile(const StagedFile& output, const std::string& path) {
  if (!CopyContent(output, path)) return Complain("Concat ", path, " failed");
  std::cout << "Concat " << path << " was sucessful\n";
  return true;
}

// Many modules have no index folder, which simply adds nothing.
bool ConcatMatchingFiles(const StagedFile& output, const std::string& folder,
                         std::string_view prefix, std::string_view suffix) {
  std::cout << "Dir = " << folder << '\n';
  const auto names = ListNames(folder, Kind::kFile);
  return names && std::ranges::all_of(*names, [&](const std::string& name) {
           const bool matches = name.starts_with(prefix) && name.ends_with(suffix);
           return !matches || ConcatFile(output, VEKMakePath(folder, name));
         });
}

bool ConcatFragments(const StagedFile& output, const std::string& folder, const std::string& type,
                     bool root_index_only) {
  const std::string ending = "_idx_" + type + ".xml";
  if (root_index_only) return ConcatMatchingFiles(output, folder + "/index", "mkidx_", ending);
  const auto modules = ListNames(folder, Kind::kFolder);
  return modules && std::ranges::all_of(*modules, [&](const std::string& module) {
           const std::string index = VEKMakePath(folder, module) + "/index";
           return ConcatMatchingFiles(output, index, "mkidx_mod" + ending, "");
         });
}

// An earlier file that is write-protected is kept.
bool MayReplace(const std::string& path) {
  return _VEKFileAccess(path, W_OK) == 0 || errno == ENOENT;
}

bool WriteSearchIndex(const std::string& folder, const std::string& path, const std::string& type,
                      bool root_index_only) {
  if (!MayReplace(path)) return Complain("Opening file ", path, " for writing failed");
  StagedFile output{path, DEFFILEMODE, ZORInsIO::ReplacementName(path)};
  if (!output) return Complain("Opening file ", path, " for writing failed");
  const bool is_whole = ConcatFile(output, folder + "/idx_header_xml.txt") &&
                        ConcatFragments(output, folder, type, root_index_only) &&
                        ConcatFile(output, folder + "/idx_footer_xml.txt");
  return is_whole && (output.CommitAndSync() || Complain("Cannot close file ", path));
}

bool IsShownInToc(std::string_view name) {
  constexpr std::string_view kEndings[] = {"Map", "Html", "id", "Pdf", "pdf"};
  return name.starts_with("QRB") || name == "Frontmatter" ||
         std::ranges::any_of(kEndings, [name](auto ending) { return name.ends_with(ending); });
}

bool WriteInstalledList(const std::string& folder, const std::string& path) {
  const auto names = ListNames(folder, Kind::kFolder);
  if (!names) return false;
  std::string list;
  for (const std::string& name : *names) {
    if (IsShownInToc(name)) list += name + '\n';
  }
  if (!MayReplace(path)) return false;
  StagedFile output{path, DEFFILEMODE, ZORInsIO::ReplacementName(path)};
  return output && output.Write(list) && output.CommitAndSync();
}

}  // namespace

bool CreateIdxFileForSearch(const std::string& folder, const std::string& output,
                            const std::string& type, bool root_index_only) {
  std::cout << "CreateIdxFileForSearch Donline = " << folder << " OutputFic = " << output << '\n';
  if (!WriteSearchIndex(folder, output, type, root_index_only)) {
    return Complain("CreateIdxFileForSearch ", output, " KO ");
  }
  std::cout << "CreateIdxFileForSearch " << output << " OK \n";
  return true;
}

bool CreateInstalledListForToc(const std::string& folder, const std::string& output) {
  std::cout << "CreateInstalledListForToc Donline = " << folder << " OutputFic = " << output
            << '\n';
  if (!WriteInstalledList(folder, output)) {
    return Complain("CreateInstalledListForToc ", output, "  KO ");
  }
  std::cout << "CreateInstalledListForToc " << output << " OK \n";
  return true;
}

}  // namespace helpindexer
