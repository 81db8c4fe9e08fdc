#include "engine/media/records/snapshot.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/logs/loggers.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/media/records/folder_listing.h"
#include "engine/media/records/record_file.h"
#include "engine/vocabulary/version.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"
#include "setupbase/io/whole_file.h"

namespace snapshot {
namespace {

using ZORInsIO::Path;

constexpr char kDraftFolder[] = "incomplete.new";
constexpr char kFinalRecordsFolder[] = "final";
constexpr char kFinishingFolder[] = "finishing";
constexpr char kReplacedFolder[] = "replaced";

// Throws where the system cannot tell, which must not pass for a missing entry.
bool Exists(const Path& path) { return IsRecordPresent(path.GetPath()); }

bool HoldsDescription(const Path& folder) {
  return std::ranges::all_of(
      std::initializer_list<const char*>{kMetaTOCFile, kMediaXMLFile, kMediaDBFile},
      [&](const char* name) { return Exists(folder + name); });
}

void Rename(const Path& from, const Path& to) { ZORInsIO::Rename(from.GetPath(), to.GetPath()); }

std::vector<std::string> ListFiles(const Path& folder) {
  return folder_listing::ListNames(folder, ZORInsIO::Type::File);
}

// A record that is in the way goes where the commit can take it back from. Anything but a file
// there is not ours to move.
void MoveAside(const Path& record, const Path& aside) {
  const std::optional<BitMask<ZORInsIO::Type>> type = ZORInsIO::GetTypeIfPresent(record.GetPath());
  if (!type) return;
  if (type->Has(ZORInsIO::Type::Directory)) {
    throw ZORInsException{"Cannot replace " + record.GetPath() + " - it is a directory."};
  }
  Rename(record, aside);
}

// Takes back the moves of a commit of the named records, and renames "finishing" back.
void WithdrawCommit(const Path& install_data, const std::vector<std::string>& names) {
  const Path finishing = install_data + kFinishingFolder;
  const Path records = finishing + kFinalRecordsFolder;
  const Path replaced = finishing + kReplacedFolder;
  for (const std::string& name : names) {
    if (!Exists(records + name) && Exists(install_data + name)) {
      Rename(install_data + name, records + name);
    }
    if (Exists(replaced + name)) Rename(replaced + name, install_data + name);
  }
  ZORInsIO::Delete(replaced.GetPath());
  Rename(finishing, install_data + kIncompleteFolder);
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

void Withdraw(const Path& install_data) {
  const Path published = install_data + kIncompleteFolder;
  if (Exists(published)) Rename(published, install_data + kDraftFolder);
  DiscardDraft(install_data);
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
  const std::vector<std::string> names = ListFiles(finishing + kFinalRecordsFolder);
  try {
    CompleteCommit(install_data);
  } catch (const std::exception&) {
    try {
      WithdrawCommit(install_data, names);
    } catch (const std::exception& error) {
      // Then the next run completes the commit, which is as good.
      ZORInsLoggers::LogLine(ZORInsLoggers::Everything, error.what());
    }
    throw;
  }
}

void CompleteCommit(const Path& install_data) {
  const Path finishing = install_data + kFinishingFolder;
  if (const Path records = finishing + kFinalRecordsFolder; Exists(records)) {
    const Path replaced = finishing + kReplacedFolder;
    ZORInsIO::CreateDir(replaced.GetPath());
    for (const std::string& name : ListFiles(records)) {
      MoveAside(install_data + name, replaced + name);
      Rename(records + name, install_data + name);
    }
    // Until then a crash could take the records back, and the run must not say that they are in.
    ZORInsIO::SyncFolder(install_data.GetPath());
  }
  try {
    ZORInsIO::Delete(finishing.GetPath());
  } catch (const std::exception& error) {
    // The records are in place, and nothing reads what is left.
    ZORInsLoggers::LogLine(ZORInsLoggers::Everything, error.what());
  }
}

Path DescriptionFolder(const Path& install_data, const std::string& level,
                       const std::string& media) {
  const Path own = install_data + level + media;
  const Path snapshot = install_data + kIncompleteFolder;
  try {
    if (HoldsDescription(own) || !HoldsDescription(snapshot)) return own;
    ZORInsMedia described;
    described.LoadMediaXML((snapshot + kMediaXMLFile).GetPath());
    if (described.GetRootFeature() == media && described.GetLevelText() == level) return snapshot;
  } catch (const std::exception&) {
    // The readers of the records name what is missing or damaged.
  }
  return own;
}

bool HoldsNoInstallation(const Path& install_data) {
  // A level's folder holds the description of a media, which says nothing without a record.
  const auto left_by_a_run = [](const folder_listing::Entry& entry) {
    return ZORInsIO::IsDirectory(entry.path)
               ? entry.name == kLogFolder || entry.name == kDraftFolder ||
                     ZORInsVersion::Parse(entry.name).has_value()
               : entry.name == kJournalFile ||
                     entry.name == ZORInsIO::ReplacementName(kJournalFile);
  };
  try {
    return std::ranges::all_of(folder_listing::List(install_data, ZORInsIO::kAnyType),
                               left_by_a_run);
  } catch (const std::exception&) {
    return false;  // What cannot be read may hold anything.
  }
}

}  // namespace snapshot
