#include "engine/media/records/snapshot.h"

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "engine/core/logs/loggers.h"
#include "engine/media/layout.h"
#include "engine/media/records/folder_listing.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"

namespace snapshot {
namespace {

using ZORInsIO::Path;

constexpr char kDraftFolder[] = "incomplete.new";
constexpr char kFinalRecordsFolder[] = "final";
constexpr char kFinishingFolder[] = "finishing";

bool Exists(const Path& path) { return ZORInsIO::Exists(path.GetPath()); }

void Rename(const Path& from, const Path& to) { ZORInsIO::Rename(from.GetPath(), to.GetPath()); }

std::vector<std::string> ListFiles(const Path& folder) {
  return folder_listing::ListNames(folder, ZORInsIO::Type::File);
}

void MoveFiles(const Path& from, const Path& to) {
  for (const std::string& name : ListFiles(from)) Rename(from + name, to + name);
}

}  // namespace

Path Folder(const Path& install_data) {
  const Path published = install_data + kIncompleteFolder;
  return Exists(published) ? published : install_data + kDraftFolder;
}

void PublishDraft(const Path& install_data) {
  const Path draft = install_data + kDraftFolder;
  if (Exists(draft)) Rename(draft, install_data + kIncompleteFolder);
}

void DiscardDraft(const Path& install_data) {
  ZORInsIO::Delete((install_data + kDraftFolder).GetPath());
}

Path PrepareFinalRecords(const Path& install_data) {
  const Path folder = install_data + kIncompleteFolder + kFinalRecordsFolder;
  ZORInsIO::Delete(folder.GetPath());
  ZORInsIO::CreateDir(folder.GetPath());
  return folder;
}

void CommitFinalRecords(const Path& install_data) {
  const Path finishing = install_data + kFinishingFolder;
  Rename(install_data + kIncompleteFolder, finishing);
  const std::size_t count = ListFiles(finishing + kFinalRecordsFolder).size();
  try {
    CompleteCommit(install_data);
  } catch (const std::exception&) {
    // Once a final record is in place, the snapshot would resume a run of the wrong kind.
    if (ListFiles(finishing + kFinalRecordsFolder).size() == count) {
      Rename(finishing, install_data + kIncompleteFolder);
    }
    throw;
  }
}

void CompleteCommit(const Path& install_data) {
  const Path finishing = install_data + kFinishingFolder;
  if (const Path records = finishing + kFinalRecordsFolder; Exists(records)) {
    MoveFiles(records, install_data);
  }
  try {
    ZORInsIO::Delete(finishing.GetPath());
  } catch (const std::exception& error) {
    // The records are in place, and nothing reads what is left.
    ZORInsLoggers::LogLine(ZORInsLoggers::Everything, error.what());
  }
}

}  // namespace snapshot
