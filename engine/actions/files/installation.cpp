#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/actions/files/administrators_files.h"
#include "engine/actions/files/backups.h"
#include "engine/actions/files/bundle.h"
#include "engine/actions/files/change_backup.h"
#include "engine/actions/files/delivery.h"
#include "engine/actions/files/errors.h"
#include "engine/actions/files/file_action.h"
#include "engine/actions/files/file_hash.h"
#include "engine/actions/files/file_list.h"
#include "engine/actions/files/file_writers.h"
#include "engine/actions/files/installed_files.h"
#include "engine/actions/files/list_file.h"
#include "engine/actions/files/record_folders.h"
#include "engine/actions/files/volumes.h"
#include "engine/actions/files/zip_file.h"
#include "engine/actions/journal/journal.h"
#include "engine/core/byte_units.h"
#include "engine/core/error_queue.h"
#include "engine/core/sqlite.h"
#include "engine/core/ui/progress_bar.h"
#include "engine/media/description/feature.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/media/state/db.h"
#include "engine/vocabulary/reserved_names.h"
#include "platform/bundles/resources.h"
#include "platform/zip/volume_index.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"
#include "setupbase/io/find_file.h"
#include "setupbase/io/named_files.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/staged_file.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/trust.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/xml/element.h"
#include "system/paths/errors.h"

namespace {

using Outcome = Delivery::Outcome;
using ZORInsIO::Path;

constexpr std::uint64_t kProgressStep = kMegabyte;
constexpr std::uint64_t kBytesPerMillisecond = 5000;

// Shared by all file actions.
struct TargetKnowledge {
  std::unordered_set<std::string> created_folders;
  // Whether InstBkp had a folder for the media's level when that was first asked.
  std::optional<bool> keeps_media_level;
  // The folders that this upgrade, or the interrupted run that it resumes, made.
  std::optional<std::unordered_set<std::string>> made_folders;
  // Lines of the list of made folders that wait for the run's records to have a place.
  std::string unlisted_made_folders;
  // Whether every entry that the records give the bundle was found readable.
  bool recorded_entries_read = false;
  // Whether the first file action to run has compared the rows of all the run's features, which
  // covers every later action's as well.
  bool features_compared = false;
  // Whether a target folder held anything besides the installer's own folders when a file action
  // of the run first asked, before the run wrote there.
  std::unordered_map<std::string, bool> filled_folders;
};

TargetKnowledge& Knowledge() {
  static TargetKnowledge knowledge;
  return knowledge;
}

// An upgrade saves the folders on the way to its files, so that a rollback gives them back with
// their modes. A resumed run would take a folder that the interrupted run made for one that was
// there before, so each is listed in the unfinished run's records before it is made. A feature that
// is installed early runs before those records exist, and a kill then leaves no run to resume: its
// folders are listed once the records are there.
// One path a line, written before the folder is made.
Path MadeFoldersList(const Path& target) {
  return target + kInstallDataFolder + kIncompleteFolder + kMadeFoldersFile;
}

class MadeFolders {
 public:
  explicit MadeFolders(const Path& target) : list_{MadeFoldersList(target).GetPath()} {}

  bool Contains(const Path& folder) const { return Listed().contains(folder.GetPath()); }

  // Lists the missing folders on the way to `folder`, below `top`, which the caller then makes.
  void List(const Path& folder, const Path& top) {
    std::vector<std::string> missing;
    for (Path parent = folder; NameInside(top, parent) && !ZORInsIO::Exists(parent.GetPath());
         parent = parent.GetParent()) {
      missing.push_back(parent.GetPath());
    }
    std::string& lines = Knowledge().unlisted_made_folders;
    for (const std::string& path : missing) lines += path + '\n';
    WriteWaitingLines();
    Listed().insert(missing.begin(), missing.end());
  }

  // Lists `top`, the folder of a target variable, when it lies outside the installation folder
  // `target` and is not there yet, and the missing folders above it, the deepest first; the caller
  // then makes them on the way to its first file. The uninstallation takes such folders away once
  // they are empty, where those that the administrator made stay.
  void ListTargetFolder(const Path& top, const Path& target) {
    if (top == target || NameInside(target, top)) return;
    std::string& lines = Knowledge().unlisted_made_folders;
    for (Path folder = top;
         !Listed().contains(folder.GetPath()) && !ZORInsIO::Exists(folder.GetPath());
         folder = folder.GetParent()) {
      lines += folder.GetPath() + '\n';
      Listed().insert(folder.GetPath());
    }
    WriteWaitingLines();
  }

  // Throws when the records are there and the list cannot be written.
  void WriteWaitingLines() const {
    std::string& lines = Knowledge().unlisted_made_folders;
    if (lines.empty() || !ZORInsIO::Exists(Path{list_}.GetParent().GetPath())) return;
    list_file::Append(list_, lines, /*sync=*/false);
    lines.clear();
  }

 private:
  std::unordered_set<std::string>& Listed() const {
    std::optional<std::unordered_set<std::string>>& listed = Knowledge().made_folders;
    if (!listed) {
      listed.emplace();
      std::istringstream lines{ZORInsIO::ReadWholeFile(list_).value_or("")};
      for (std::string line; std::getline(lines, line);) listed->insert(line);
    }
    return *listed;
  }

  std::string list_;
};

// The folder of a file.
void CreateFolder(const Path& folder) {
  if (Knowledge().created_folders.contains(folder.GetPath())) return;
  // A file linked into place never passes through the name that a killed run may have left, which
  // a folder made now cannot hold.
  if (!ZORInsIO::CreateDir(folder.GetPath())) {
    ZORInsIO::DeleteIfPresent((folder + std::string{ZORInsIO::StagedFile::kSharedName}).GetPath());
  }
  Knowledge().created_folders.insert(folder.GetPath());
}

bool WasFinishedBeforeInterruption(const ZORInsAction& action) {
  return ZORInsAction::GetRecoveryMode() == ZORInsEnum::IncompleteChoice::kResume &&
         ZORInsDB::GetInstance()->GetJournal().WasExecuted(action);
}

// A link to a file counts.
bool IsFile(const Path& path) {
  const auto type = ZORInsIO::GetTypeIfPresent(path.GetPath());
  return type && type->Has(ZORInsIO::Type::File);
}

void LogNothingToSave(const Path& path) {
  LogFileError("File \"" + path.GetPath() + "\" doesn't exist and cannot be backed up.");
}

// A row, and where it goes.
struct File {
  FileRow row;
  Path path;
  Path folder;                              // That holds it.
  std::optional<std::string> bundle_entry;  // Nothing for a plain file.
  InstalledFile* installed = nullptr;       // Null when no earlier level has it.
};

// One run of a file action.
class Installation {
 public:
  Installation(ZORInsAction& action, Delivery& delivery)
      : action_{action},
        delivery_{delivery},
        media_{action.GetMedia()},
        token_{media_.GetOsds()},
        backup_folder_{delivery.folders.BackupFolder()},
        finished_before_{WasFinishedBeforeInterruption(action)},
        saves_unrecorded_{ZORInsAction::GetInstallMode() == ZORInsEnum::InstallMode::Upgrade},
        made_folders_{delivery.folders.FolderOf(kTargetPathVariable)} {}

  bool Run() {
    FileList rows{media_, action_.GetMediaDB(), action_.GetFeatureId(), "File::Exec"};
    // Without the whole record, an installed file would pass for the administrator's, and one that
    // the new level drops would stay for ever.
    // What is refused up to here is refused before anything is written.
    action_.SetFailedUnchanged(true);
    if (delivery_.over_installation &&
        !InstalledFilesContainer::GetInstance(action_).IsComplete()) {
      throw FileActionError{
          "A media.db under InstallData cannot be read, so the files of the installed level are "
          "unknown and none is replaced."};
    }
    if (!delivery_.folders.PlaceTargetBundle()) {
      throw FileActionError{
          DescribeEscape(token_, delivery_.folders.FolderOf(kTargetPathVariable).GetPath())};
    }
    {
      // Let go before the files are written: a long list would hold a hash of each row meanwhile.
      const std::vector<SizedRow> sized = RefuseImpossibleWays(rows);
      if (!finished_before_) RefuseSizesTheVolumeLacks(rows, sized);
    }
    action_.SetFailedUnchanged(false);
    made_folders_.WriteWaitingLines();
    try {
      if (!DeliverAll(rows)) return false;
    } catch (const NotSaved&) {
      return false;
    }
    if (opened_volume_) ZORInsAction::CountInstalledCAF();
    return true;
  }

 private:
  // Thrown once the reason why a file that the writers were to save is not saved is queued.
  struct NotSaved {};

  // Where the writers save what a file replaces, and how to tell why they could not.
  struct DeferredSave {
    FileWriters::Backup backup;
    std::string path;
    std::string level;
    std::string variable;
  };

  // What writing a file amounts to, and the save that the writers make before they place it.
  struct Plan {
    Outcome outcome;
    std::optional<DeferredSave> save = std::nullopt;
    bool anew = false;  // Nothing but this installation's own work stood there.
  };

  // A row with content, by its place in the file list.
  struct SizedRow {
    std::size_t index;
    std::string entry;
    std::uint64_t size;
  };

  // A file that the workers write, and what its placing amounts to; or something that they only
  // save, which has no row.
  struct Pending {
    std::optional<std::size_t> index;
    Outcome outcome;
    std::optional<DeferredSave> save;
    std::uint64_t unreported_bytes = 0;  // Its own and those of the rows behind it.
  };

  bool DeliverAll(FileList& rows) {
    try {
      for (std::size_t index = 0; std::optional<FileRow> row = rows.Next(); ++index) {
        if (ZORInsAction::IsExitInstallerRequested()) break;
        const std::uint64_t size = row->size;
        if (index == delivery_.outcomes.size()) delivery_.outcomes.push_back(Outcome::kUntouched);
        if (!Deliver(Locate(std::move(*row)), index)) {
          PlaceAll();
          return false;
        }
        ReportPlaced(size);
      }
      PlaceAll();
      // The last bytes too, so that the progress of the action ends where it was to.
      ReportUnreported();
      return true;
    } catch (...) {
      // The files before the failing row are in place, as on one thread; should one of them fail,
      // that failure is the one told.
      PlaceAll();
      throw;
    }
  }

  // Progress moves when the files before are in place.
  void ReportPlaced(std::uint64_t size) {
    if (pending_.empty()) return ReportProgress(size);
    pending_.back().unreported_bytes += size;
  }

  // Once one file fails, none behind it is placed.
  void PlaceOldest() {
    const Pending pending = std::move(pending_.front());
    pending_.pop_front();
    try {
      writers_->TakePlaced();
    } catch (const FileWriters::Unsaved& unsaved) {
      StopWriting();
      const DeferredSave& save = pending.save.value();
      // Told here, on this thread, in the words of the worker's failure.
      if (unsaved.failure) ZORSysNoteFailure(*unsaved.failure);
      IsSaved(unsaved.status, save.path, save.level, save.variable);
      throw NotSaved{};
    } catch (...) {
      StopWriting();
      throw;
    }
    if (pending.index) delivery_.outcomes[*pending.index] = pending.outcome;
    ReportProgress(pending.unreported_bytes);
  }

  void PlaceAll() {
    while (!pending_.empty()) PlaceOldest();
  }

  void StopWriting() {
    pending_.clear();
    writers_.reset();
  }

  void ReportProgress(std::uint64_t size) {
    unreported_bytes_ += size;
    if (unreported_bytes_ > kProgressStep) ReportUnreported();
  }

  void ReportUnreported() {
    ZORInsAction::AddDiskSpace(unreported_bytes_);
    ZORInsAction::AddDuration(static_cast<std::int64_t>(unreported_bytes_ / kBytesPerMillisecond));
    unreported_bytes_ = 0;
  }

  // Found in one pass over the rows before anything is written, so that the installation stays as
  // it was: running as root, a target folder that another user could change, or a way that the file
  // layer would refuse; in an upgrade, which saves whatever is in the way of its files, a pipe, a
  // device or a socket, which no backup can hold; for the entries of the bundle, something at the
  // name that its writer works under, which an upgrade uses as well to remove the entries that the
  // level no longer has.
  // Wherever they are, two rows that name one file would install it twice and fail every check.
  // Gives what the check of the sizes needs of the rows, so that it takes no pass of its own.
  std::vector<SizedRow> RefuseImpossibleWays(FileList& rows) {
    const bool guarded = ZORInsIO::GuardsPaths();
    // Found only once the first entry is written, when files may have been replaced already.
    const std::string blocked_bundle = ZORInsActionFile::GetTargetBundle().DescribeBlockedWriter();
    if (!blocked_bundle.empty() && saves_unrecorded_ &&
        InstalledFilesContainer::GetInstance(action_).HoldsBundleEntries()) {
      throw FileActionError{blocked_bundle};
    }
    // Judged whether or not the level still has entries: removing the dropped ones writes it too.
    const std::string untrusted_bundle = ZORInsActionFile::GetTargetBundle().RefuseUntrustedPlace();
    if (!untrusted_bundle.empty() && saves_unrecorded_ &&
        InstalledFilesContainer::GetInstance(action_).HoldsBundleEntries()) {
      throw FileActionError{untrusted_bundle};
    }
    Seen seen;
    const PlannedStarts starts = guarded ? PlanStarts() : PlannedStarts{};
    // A first installation that no kill interrupted finds the places of its files free, unless a
    // target folder holds files already.
    const bool first_run =
        !delivery_.over_installation &&
        ZORInsAction::GetRecoveryMode() == ZORInsEnum::IncompleteChoice::kNotAsked;
    // Of the path of each row: a hash that comes again is looked into, and only a path that comes
    // again is refused. A long list holds no path twice in memory.
    std::unordered_set<std::size_t> paths;
    std::unordered_set<std::string> read_entries;
    std::vector<SizedRow> sized;
    // The folder of the row before, with the text that it was taken from, and its top.
    std::optional<std::pair<Path, std::string>> last_folder;
    const Path* last_top = nullptr;
    for (std::size_t index = 0; const std::optional<FileRow> row = rows.Next(); ++index) {
      // A volume need not hold an empty file.
      if (!finished_before_ && row->size != 0) sized.push_back({index, row->hash, row->size});
      if (IsEntry(*row)) {
        if (!blocked_bundle.empty()) throw FileActionError{blocked_bundle};
        if (!untrusted_bundle.empty()) throw FileActionError{untrusted_bundle};
        RefuseUnreadableEntry(*row, read_entries);
        continue;
      }
      const Path path = delivery_.folders.Require(row->target, row->dest);
      const Path reached = Reached(*row, path);
      if (!paths.insert(std::hash<std::string>{}(reached.GetPath())).second) {
        RefuseNamedTwice(rows, reached, *row, index);
      }
      if (auto refusal = RecordFolders::RefuseDelivery(
              delivery_.folders.ReachedFolderOf(kTargetPathVariable), reached)) {
        throw FileActionError{*refusal};
      }
      const Path& top = delivery_.folders.FolderOf(row->target);
      if (first_run && IsFilled(top) && IsInTheWay(path)) {
        throw FileActionError{
            "\"" + path.GetPath() +
            "\" is in the way of the installation's file: a first "
            "installation writes over no file that is there already, such as one that an "
            "uninstallation left as yours. Move it away, and install again."};
      }
      if (!guarded && !saves_unrecorded_) continue;
      // The rows of a folder come one after another, and the way to it is judged at its first.
      const bool new_folder =
          !last_folder || last_top != &top || !ParentTextIs(path.GetPath(), last_folder->second);
      if (new_folder) {
        last_folder.emplace(path.GetParent(), ParentText(path.GetPath()));
        last_top = &top;
      }
      const Path& folder = last_folder->first;
      if (guarded) {
        if (new_folder) RefuseUntrustedWay(top, folder, seen);
        if ((row->permissions & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 ||
            starts.paths.contains(path.GetPath())) {
          RefuseUntrustedProgramWay(path, seen);
        }
        if (starts.paths.contains(path.GetPath()) && !LeavesInstalledFile(*row, path)) {
          seen.replaced.insert(path.GetPath());
        }
      }
      if (saves_unrecorded_) {
        if (new_folder) {
          RefuseUnsavableWay(top, folder, path, seen);
        } else {
          RefuseUnsavablePlace(folder, path, seen);
        }
      }
    }
    if (guarded) RefuseUntrustedStarts(starts, seen);
    RefuseUnreadableRecordedEntries(read_entries);
    if (!Knowledge().features_compared) {
      RefuseFilesOfLaterFeatures(rows);
      if (guarded) RefuseUntrustedFoldersOfLaterActions();
      Knowledge().features_compared = true;
    }
    rows.Rewind();
    return sized;
  }

  // What GetParent makes its folder of: the text of `path` before its last separator.
  static std::string_view ParentText(std::string_view path) {
    return path.substr(0, path.rfind(Path::SepC));
  }

  static bool ParentTextIs(std::string_view path, std::string_view parent) {
    return path.size() > parent.size() + 1 && path.starts_with(parent) &&
           path.find(Path::SepC, parent.size() + 1) == std::string_view::npos &&
           path[parent.size()] == Path::SepC;
  }

  // Whether the folder `top` holds anything besides the installer's own folders, asked once a run:
  // what the run's earlier file actions wrote there is in nobody's way.
  static bool IsFilled(const Path& top) {
    const auto [known, is_new] = Knowledge().filled_folders.try_emplace(top.GetPath(), false);
    if (is_new) {
      for (ZORInsIO::FindFile entry{top.GetPath(), ZORInsIO::kAnyType}; !entry.End();
           entry.Next()) {
        if (entry.GetName() != kInstallDataFolder && entry.GetName() != kBackupFolder) {
          known->second = true;
          break;
        }
      }
    }
    return known->second;
  }

  // Something other than a folder stands at `path`.
  static bool IsInTheWay(const Path& path) {
    struct stat status;
    return lstat(path.GetPath().c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
  }

  // A row of a bundle's Files whose path leaves the operating-system folder is a plain file, and is
  // judged as one.
  bool IsEntry(const FileRow& row) const {
    return row.in_bundle && ZORInsBundle::EntryNameOf(row.dest, token_).has_value();
  }

  // Where the plain file of `row`, at `path` as the row spells it, lands; a target variable that
  // another one's folder holds, by a link or another spelling, reaches the same files. Judged once
  // for each variable: a folder that leads into the installer's own folders takes no file.
  Path Reached(const FileRow& row, const Path& path) {
    if (judged_variables_.insert(row.target).second) {
      if (std::string refusal = delivery_.folders.RefuseRecordFolder(row.target);
          !refusal.empty()) {
        throw FileActionError{std::move(refusal)};
      }
    }
    // A folder that no link leads elsewhere gives its files the paths that they are spelled with.
    if (delivery_.folders.ReachedFolderOf(row.target) == delivery_.folders.FolderOf(row.target)) {
      return path;
    }
    return delivery_.folders.Reached(row.target, row.dest).value_or(path);
  }

  // The pass keeps a hash of the path of each row, not the row: the rows before `second`, the row
  // at `index`, are read again for one that reaches `path` too, which is refused. Where none does,
  // the list goes on after `second`.
  void RefuseNamedTwice(FileList& rows, const Path& path, const FileRow& second,
                        std::size_t index) {
    rows.Rewind();
    for (std::size_t earlier = 0; earlier < index; ++earlier) {
      const std::optional<FileRow> first = rows.Next();
      if (!first || IsEntry(*first) ||
          Reached(*first, delivery_.folders.Require(first->target, first->dest)).GetPath() !=
              path.GetPath()) {
        continue;
      }
      throw FileActionError{"The file list names " + path.GetPath() + " twice: as \"" +
                            first->dest + "\" of " + first->target + " and as \"" + second.dest +
                            "\" of " + second.target + " (featureid " + action_.GetFeatureId() +
                            ")."};
    }
    rows.Next();
  }

  // A file that the rows of two features of this run name through two target folders, one inside
  // the other: the action that runs second would install over the first one's file. The first
  // file action of the run finds them among the rows of every action that is still to run, before
  // any writes; those of one feature and one folder it has found above.
  void RefuseFilesOfLaterFeatures(FileList& own_rows) {
    std::vector<const ZORInsAction*> later = FileActionsStillToRun();
    if (later.empty()) return;
    std::vector<TargetFolders> folders;
    folders.reserve(later.size());
    for (const ZORInsAction* action : later) folders.emplace_back(*action);
    const std::unordered_map<std::string, Reach> reaches = FindReaches(later, folders);
    if (reaches.empty()) return;
    const auto may_meet = [&](const FileRow& row) {
      const auto reach = reaches.find(row.target);
      return reach != reaches.end() && reach->second.Holds(row.dest);
    };

    struct Named {
      const FileRow* row;
      std::string feature;
    };
    std::unordered_map<std::string, Named> named;  // By the path of the file.
    std::deque<FileRow> rows_kept;                 // Those that `named` points to.
    // Only where folders nest are this action's rows read again, for those that may meet.
    own_rows.Rewind();
    while (std::optional<FileRow> row = own_rows.Next()) {
      if (IsEntry(*row) || !may_meet(*row)) continue;
      const Path path = Reached(*row, delivery_.folders.Require(row->target, row->dest));
      named.emplace(path.GetPath(),
                    Named{&rows_kept.emplace_back(std::move(*row)), action_.GetFeatureId()});
    }
    for (std::size_t index = 0; index < later.size(); ++index) {
      FileList rows{media_, later[index]->GetMediaDB(), later[index]->GetFeatureId(), "File::Exec"};
      while (std::optional<FileRow> row = rows.Next()) {
        if (IsEntry(*row) || !may_meet(*row)) continue;
        // The action refuses a dest that leaves its folder when it runs.
        if (!folders[index].Resolve(row->target, row->dest)) continue;
        const std::optional<Path> path = folders[index].Reached(row->target, row->dest);
        if (!path) continue;
        const FileRow& kept = rows_kept.emplace_back(std::move(*row));
        const auto [first, added] =
            named.try_emplace(path->GetPath(), Named{&kept, later[index]->GetFeatureId()});
        if (added) continue;
        throw FileActionError{"The file list names " + path->GetPath() + " twice: as \"" +
                              first->second.row->dest + "\" of " + first->second.row->target +
                              " (featureid " + first->second.feature + ") and as \"" + kept.dest +
                              "\" of " + kept.target + " (featureid " +
                              later[index]->GetFeatureId() + ")."};
      }
    }
  }

  // The rows of a target variable that another variable's folder can meet: all of them where that
  // folder is the variable's own or holds it, else those below the folders that lie inside it.
  struct Reach {
    bool all = false;
    std::vector<std::string> below;  // Relative to the variable's folder, each with a '/' after.

    bool Holds(const std::string& dest) const {
      if (all) return true;
      const std::string name = Path::NormalizePathSeparator(dest);
      return std::ranges::any_of(
          below, [&](const std::string& folder) { return name.starts_with(folder); });
    }
  };

  // Of the target variables of the run's file actions, this one's and `later`'s, those whose rows
  // another variable's folder can meet; none where no two folders nest. A variable that is not
  // fixed yet meets none. The folders are judged where they lead and, running as root, by who may
  // change them: one that leads into the installer's own folders, or that another user could
  // change, is refused now, before any action writes.
  std::unordered_map<std::string, Reach> FindReaches(const std::vector<const ZORInsAction*>& later,
                                                     std::vector<TargetFolders>& folders) {
    const bool guarded = ZORInsIO::GuardsPaths();
    std::vector<std::pair<std::string, Path>> all;
    const auto add = [&](const ZORInsAction& action, TargetFolders& targets) {
      for (const std::string& variable : TargetVariablesOf(action)) {
        std::string refusal;
        try {
          all.emplace_back(variable, targets.ReachedFolderOf(variable));
          refusal = targets.RefuseRecordFolder(variable);
          const Path& top = targets.FolderOf(variable);
          if (refusal.empty() && guarded && !top.IsEmpty()) {
            refusal = RefuseUntrustedTargetFolder(top);
          }
        } catch (const std::exception&) {
        }
        if (!refusal.empty()) throw FileActionError{refusal};
      }
    };
    add(action_, delivery_.folders);
    for (std::size_t index = 0; index < later.size(); ++index) add(*later[index], folders[index]);
    std::unordered_map<std::string, Reach> reaches;
    for (const auto& [variable, folder] : all) {
      for (const auto& [other, other_folder] : all) {
        if (other == variable || folder.IsEmpty() || other_folder.IsEmpty()) continue;
        if (other_folder == folder || NameInside(other_folder, folder)) {
          reaches[variable].all = true;
        } else if (const std::optional<std::string> inside = NameInside(folder, other_folder)) {
          reaches[variable].below.push_back(*inside + Path::SepC);
        }
      }
    }
    return reaches;
  }

  // The variables that name the folders of the files of `action`'s feature.
  static std::vector<std::string> TargetVariablesOf(const ZORInsAction& action) {
    std::vector<std::string> variables;
    ZORInsSQLiteStatement rows;
    if (!rows.Prepare("SELECT DISTINCT ifnull(TargetDir.variable, 'TARGET_PATH') FROM Files"
                      " LEFT JOIN TargetDir ON Files.targetid = TargetDir.targetid"
                      " WHERE featureid = ?",
                      action.GetMediaDB())) {
      return variables;  // The file list was read whole before the run began.
    }
    rows.BindText(1, action.GetFeatureId());
    while (rows.Step()) variables.push_back(rows.GetText(0));
    return variables;
  }

  // The file actions of the other features of this run that have not run.
  std::vector<const ZORInsAction*> FileActionsStillToRun() const {
    const ZORInsEnum::InstallMode mode = ZORInsAction::GetInstallMode();
    std::vector<const ZORInsAction*> actions;
    for (const ZORInsFeature* feature : media_.GetActiveFeatureList()) {
      for (const std::shared_ptr<ZORInsAction>& action : feature->GetActions()) {
        if (action->GetType() != ActionType::kFile || action.get() == &action_ ||
            action->GetFeatureId() == action_.GetFeatureId() ||
            action->GetDoneFlag(RunKind::kExecute)) {
          continue;
        }
        const Phase phase = action->GetPhase(mode, /*pass=*/0);
        if (phase == Phase::kNever || phase == Phase::kSkip || !action->IsConditionTrue()) continue;
        actions.push_back(action.get());
      }
    }
    return actions;
  }

  // The attribute that names what an action other than the file action writes, by its kind; null
  // for none.
  static const char* WrittenPathOf(ActionType type) {
    switch (type) {
      case ActionType::kCopyDir:
        return "dest";
      case ActionType::kCreateDir:
        return "path";
      case ActionType::kIniFileWrite:
        return "shFile";
      case ActionType::kLaunchApp:
        return "output";
      case ActionType::kJavaPropertiesFileWrite:
      case ActionType::kReplaceInLinesOfFile:
      case ActionType::kTomEESetenvFileWrite:
      case ActionType::kTxtFileWrite:
        return "file";
      default:
        return nullptr;
    }
  }

  // The folders that the run's other actions still to run write in, as far as their values are
  // known now, are judged as target folders before the first file is written, and the ways to
  // their paths as their writers will judge them: a refusal then would stop the run half way.
  // What is known only later is judged when the action runs.
  void RefuseUntrustedFoldersOfLaterActions() const {
    const ZORInsEnum::InstallMode mode = ZORInsAction::GetInstallMode();
    std::unordered_set<std::string> judged;
    for (const ZORInsFeature* feature : media_.GetActiveFeatureList()) {
      for (const std::shared_ptr<ZORInsAction>& action : feature->GetActions()) {
        const char* attribute = WrittenPathOf(action->GetType());
        if (attribute == nullptr || action->GetDoneFlag(RunKind::kExecute)) continue;
        const Phase phase = action->GetPhase(mode, /*pass=*/0);
        if (phase == Phase::kNever || phase == Phase::kSkip || !action->IsConditionTrue()) continue;
        const std::string written = action->GetAttribute(attribute);
        // A folder made by name is made in the folder of its targetDir.
        const std::string variable =
            action->GetType() == ActionType::kCreateDir && written.empty()
                ? action->GetElement().GetAttributeValue("targetDir", kTargetPathVariable)
                : LeadingFolderVariable(*action, written);
        if (!variable.empty() && judged.insert(action->GetFeatureName() + '\0' + variable).second) {
          if (std::string refusal = RefuseUntrustedFolderOf(*action, variable); !refusal.empty()) {
            throw FileActionError{std::move(refusal)};
          }
        }
        RefuseUntrustedWayTo(*action, written);
      }
    }
  }

  // The way to the path `written` of a later action, where it can be expanded now, and a link at
  // its name are judged as its writer will judge them. A path that holds a password is left to the
  // action, whose messages hide it.
  static void RefuseUntrustedWayTo(const ZORInsAction& action, const std::string& written) {
    if (written.empty()) return;
    SensitiveText path;
    const std::size_t queued = ZORInsErrorQueue::GetSize();
    try {
      path = action.ExpandSensitive(written);
    } catch (const std::exception&) {
      while (ZORInsErrorQueue::GetSize() > queued) ZORInsErrorQueue::Pop();
      return;
    }
    if (path.value != path.for_log || path.value.empty()) return;
    try {
      ZORInsIO::OpenEntry(ZORInsIO::ResolveParent(RecordFolders{action}.InTarget(path.value)),
                          O_PATH);
    } catch (const ZORInsRefusal& refused) {
      throw FileActionError{refused.what()};
    }
  }

  struct Seen {
    std::unordered_set<std::string> tops;
    std::unordered_set<std::string> walked;
    std::unordered_set<std::string> missing;  // Folders that the walks found still to be made.
    std::unordered_set<std::string> saved;
    std::unordered_set<std::string> program_folders;
    std::unordered_set<std::string> replaced;  // The files of PlannedStarts that the level writes.
    // The folders walked on the way down to the one walked last, each opened, or null where it is
    // still to be made: the rows of a folder may come back to it after those of its sub-folders.
    std::vector<std::pair<std::string, std::shared_ptr<const ZORInsIO::OpenedFolder>>> way;

    void Enter(const std::string& folder, std::shared_ptr<const ZORInsIO::OpenedFolder> opened) {
      while (!way.empty() && !IsBelow(folder, way.back().first)) way.pop_back();
      way.emplace_back(folder, std::move(opened));
    }

    // By the folders listed: the names in each of what is no plain file, where it could be listed.
    std::unordered_map<std::string, std::optional<std::unordered_set<std::string>>> odd_names;

    // Whether the listing of `folder` shows `name` as a plain file or not at all. False where it
    // cannot tell, and the name is to be looked at.
    bool IsPlainOrMissing(const std::string& folder, const ZORInsIO::OpenedFolder& opened,
                          const std::string& name) {
      auto [listed, is_new] = odd_names.try_emplace(folder);
      if (is_new) listed->second = ListOddNames(opened);
      return listed->second && !listed->second->contains(name);
    }

    static std::optional<std::unordered_set<std::string>> ListOddNames(
        const ZORInsIO::OpenedFolder& opened) {
      // A stream of its own, which leaves the walk's descriptor where it was.
      const int descriptor =
          openat(opened.descriptor.Get(), ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (descriptor < 0) return std::nullopt;
      DIR* stream = fdopendir(descriptor);
      if (stream == nullptr) {
        close(descriptor);
        return std::nullopt;
      }
      std::unordered_set<std::string> names;
      errno = 0;
      while (const dirent* entry = readdir(stream)) {
        if (entry->d_type != DT_REG) names.emplace(entry->d_name);
      }
      const bool complete = errno == 0;
      closedir(stream);
      if (!complete) return std::nullopt;
      return names;
    }

    const ZORInsIO::OpenedFolder* Opened(const std::string& folder) const {
      for (auto entered = way.rbegin(); entered != way.rend(); ++entered) {
        if (entered->first == folder) return entered->second.get();
      }
      return nullptr;
    }

    // Both are tidy absolute paths.
    static bool IsBelow(const std::string& folder, const std::string& above) {
      return folder.size() > above.size() && folder.starts_with(above) &&
             (above.ends_with(Path::SepC) || folder[above.size()] == Path::SepC);
    }
  };

  static void RefuseUntrustedWay(const Path& top, Path folder, Seen& seen) {
    if (seen.tops.insert(top.GetPath()).second) {
      if (std::string refusal = RefuseUntrustedTargetFolder(top); !refusal.empty()) {
        throw FileActionError{std::move(refusal)};
      }
    }
    if (!seen.walked.insert(folder.GetPath()).second) return;
    const std::string walked = folder.GetPath();
    // What is still to be made, the target folder as well when files go there early, is made in
    // the nearest folder that is there. A folder whose parent is missing is missing too, so that
    // the folders of a new tree cost no look each.
    while (!folder.GetParent().IsEmpty() && (seen.missing.contains(folder.GetParent().GetPath()) ||
                                             !ZORInsIO::GetTypeIfPresent(folder.GetPath()))) {
      seen.missing.insert(folder.GetPath());
      folder = folder.GetParent();
    }
    try {
      auto opened = ZORInsIO::OpenFolder(folder.GetPath());
      seen.Enter(walked, folder.GetPath() == walked ? std::move(opened) : nullptr);
    } catch (const std::runtime_error& refused) {
      throw FileActionError{refused.what()};
    }
  }

  // Root runs no program to which another user may change the way, nor hands one a file of such a
  // way, and the media's programs, and the files that its launches name, are what its actions may
  // start or hand over: an upgrade that would stop at the first of them after its files are written
  // is refused before, naming the folder. The way is judged once a folder, at the file that the
  // installed level left there; the file itself is replaced, whoever owns it now, and a folder
  // still to be made is made root's alone.
  static void RefuseUntrustedProgramWay(const Path& program, Seen& seen) {
    if (seen.program_folders.contains(program.GetParent().GetPath())) return;
    struct stat status;
    if (lstat(program.GetPath().c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (status.st_uid != 0 && status.st_uid != ZORInsIO::RunningUser())) {
      return;
    }
    seen.program_folders.insert(program.GetParent().GetPath());
    try {
      ZORInsIO::RequireTrustedProgram(program.GetPath(), /*search_path=*/std::nullopt);
    } catch (const std::runtime_error& refused) {
      throw FileActionError{refused.what()};
    }
  }

  // The programs that the launches of this feature still to run are to start, and the files that
  // their arguments name, as the values known now tell. The programs of a feature are its own
  // files, which another feature's file action does not replace.
  struct PlannedStarts {
    std::vector<std::pair<const ZORInsAction*, ZORInsAction::PlannedStart>> starts;
    std::unordered_set<std::string> paths;  // Tidy and absolute.
  };

  PlannedStarts PlanStarts() const {
    PlannedStarts planned;
    const ZORInsEnum::InstallMode mode = ZORInsAction::GetInstallMode();
    char here[PATH_MAX];
    const std::string folder = getcwd(here, sizeof here) != nullptr ? here : "";
    for (const ZORInsFeature* feature : media_.GetActiveFeatureList()) {
      for (const std::shared_ptr<ZORInsAction>& action : feature->GetActions()) {
        if (action->GetType() != ActionType::kLaunchApp ||
            action->GetFeatureId() != action_.GetFeatureId() ||
            action->GetDoneFlag(RunKind::kExecute)) {
          continue;
        }
        const Phase phase = action->GetPhase(mode, /*pass=*/0);
        if (phase == Phase::kNever || phase == Phase::kSkip || !action->IsConditionTrue()) continue;
        std::optional<ZORInsAction::PlannedStart> start = action->PlanStart();
        if (!start) continue;
        if (start->program.find(Path::SepC) != std::string::npos) {
          planned.paths.insert(Path{start->program}.GetPath());
        }
        for (const std::string& word : ZORInsIO::FileWords(start->arguments, folder)) {
          if (const std::optional<std::string> named = ZORInsIO::NamedPath(word, folder)) {
            planned.paths.insert(Path{*named}.GetPath());
          }
        }
        planned.starts.emplace_back(action.get(), std::move(*start));
      }
    }
    return planned;
  }

  // Root starts no program that another user owns or may change, nor hands one such a file to
  // read, and a launch that is refused once the files are written leaves the upgrade half way: a
  // program or argument that the level leaves as it is, as it stands now, is judged here as the
  // launch will judge it, inside the target folders or outside, one that is not there yet by the
  // folder that would hold it. One that the level writes is made root's.
  static void RefuseUntrustedStarts(const PlannedStarts& planned, const Seen& seen) {
    const auto judged = [&](const std::string& path) {
      return !seen.replaced.contains(Path{path}.GetPath());
    };
    char here[PATH_MAX];
    const std::string folder = getcwd(here, sizeof here) != nullptr ? here : "";
    for (const auto& [action, start] : planned.starts) {
      try {
        if (start.program.find(Path::SepC) != std::string::npos && judged(start.program)) {
          ZORInsIO::RequireTrustedProgram(start.program, /*search_path=*/std::nullopt);
        }
        std::vector<std::string> arguments;
        for (const std::string& word : ZORInsIO::FileWords(start.arguments, folder)) {
          const std::optional<std::string> named = ZORInsIO::NamedPath(word, folder);
          if (named && judged(*named)) arguments.push_back(*named);
        }
        if (!arguments.empty()) ZORInsIO::RequireTrustedArguments(start.program, arguments);
      } catch (const std::runtime_error& refused) {
        throw FileActionError{
            action->NameInMessages() + " is to start \"" + start.program +
            "\" once the files are written, and root would refuse it: " + refused.what()};
      }
    }
  }

  // `folder` holds the file at `path`.
  static void RefuseUnsavableWay(const Path& top, const Path& folder, const Path& path,
                                 Seen& seen) {
    for (Path above = folder; NameInside(top, above) && seen.saved.insert(above.GetPath()).second;
         above = above.GetParent()) {
      RefuseUnsavable(above.GetPath());
    }
    RefuseUnsavablePlace(folder, path, seen);
  }

  // Through the folder that the walk opened, where there is one, the look costs one name, not the
  // whole path, and one listing of the folder serves all its rows: only what is no plain file there
  // is looked at by its name.
  static void RefuseUnsavablePlace(const Path& folder, const Path& path, Seen& seen) {
    const ZORInsIO::OpenedFolder* opened = seen.Opened(folder.GetPath());
    if (opened == nullptr) return RefuseUnsavable(path.GetPath(), /*with_content=*/true);
    const std::string name = path.GetFileName();
    if (seen.IsPlainOrMissing(folder.GetPath(), *opened, name)) return;
    struct stat status;
    if (fstatat(opened->descriptor.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISLNK(status.st_mode)) {
      return;
    }
    if (S_ISDIR(status.st_mode)) return RefuseUnsavable(path.GetPath(), /*with_content=*/true);
    if (const char* kind = ZORInsIO::DescribeSpecialKind(status.st_mode)) {
      throw FileActionError{DescribeUnsavable(path.GetPath(), kind)};
    }
  }

  // An upgrade carries each entry of the bundle over as it is stored, or saves it before it
  // replaces or removes it; the bundle's writer stops at a damaged one only once files have
  // changed.
  void RefuseUnreadableEntry(const FileRow& row, std::unordered_set<std::string>& read) {
    if (!delivery_.over_installation) return;
    const InstalledFile* installed =
        InstalledFilesContainer::GetInstance(action_).Find(row.target, row.dest);
    const std::optional<std::string> entry = ZORInsBundle::EntryNameOf(row.dest, token_);
    if (installed == nullptr || !entry || !read.insert(*entry).second) return;
    const std::string refusal = ZORInsActionFile::GetTargetBundle().RefuseUnreadableEntry(
        *entry,
        installed->hash == row.hash ? "keeps it as it is" : "replaces it, which saves it first");
    if (!refusal.empty()) throw FileActionError{refusal};
  }

  // The entries of other features, and those that the level no longer has, once a run: later file
  // actions and the removal of what the level dropped come after files have changed.
  void RefuseUnreadableRecordedEntries(const std::unordered_set<std::string>& read) {
    if (!delivery_.over_installation || Knowledge().recorded_entries_read) return;
    for (const auto& [key, file] : InstalledFilesContainer::GetInstance(action_)) {
      if (!file.inBundle) continue;
      const std::optional<std::string> entry = ZORInsBundle::EntryNameOf(file.dest, token_);
      if (!entry || read.contains(*entry)) continue;
      const std::string refusal = ZORInsActionFile::GetTargetBundle().RefuseUnreadableEntry(
          *entry, "saves it before it replaces or removes it");
      if (!refusal.empty()) throw FileActionError{refusal};
    }
    Knowledge().recorded_entries_read = true;
  }

  // `with_content` is for the place of a file, where a folder is saved with all that it holds.
  static void RefuseUnsavable(const std::string& path, bool with_content = false) {
    if (const auto special = ZORInsIO::FindSpecialEntry(path, with_content)) {
      throw FileActionError{DescribeUnsavable(special->path, special->kind)};
    }
  }

  File Locate(FileRow row) {
    File file{.row = std::move(row), .path = {}, .folder = {}, .bundle_entry = {}};
    file.path = delivery_.folders.Require(file.row.target, file.row.dest);
    file.folder = file.path.GetParent();
    const Path& target = delivery_.folders.FolderOf(kTargetPathVariable);
    if (auto refusal = RecordFolders::RefuseDelivery(target, file.path)) {
      throw FileActionError{*refusal};
    }
    if (file.row.in_bundle) file.bundle_entry = ZORInsBundle::EntryNameOf(file.row.dest, token_);
    if (delivery_.over_installation) {
      file.installed =
          InstalledFilesContainer::GetInstance(action_).Find(file.row.target, file.row.dest);
    }
    return file;
  }

  bool Deliver(const File& file, std::size_t index) {
    if (file.installed != nullptr) {
      file.installed->obsolete = false;
      if (KeepsInstalledCopy(file)) return true;
    }
    return file.bundle_entry ? DeliverToBundle(file) : DeliverPlainFile(file, index);
  }

  // Whether the delivery of the plain file of `row` at `path` leaves what stands there as it is.
  bool LeavesInstalledFile(const FileRow& row, const Path& path) {
    if (finished_before_) return ZORInsIO::Exists(path.GetPath());
    if (!delivery_.over_installation) return false;
    const InstalledFile* installed =
        InstalledFilesContainer::GetInstance(action_).Find(row.target, row.dest);
    if (installed == nullptr) return false;
    if (installed->hash == row.hash && installed->shipped == row.permissions) {
      return IsFile(path);
    }
    return *installed->level > media_.GetLevel();
  }

  bool KeepsInstalledCopy(const File& file) {
    // An unchanged file that is gone comes back: the level is to be whole afterwards. An entry of
    // the bundle has no mode; a file whose mode alone changed is replaced, and saved, as any other.
    if (file.installed->hash == file.row.hash &&
        (file.bundle_entry || file.installed->shipped == file.row.permissions)) {
      return file.bundle_entry || IsFile(file.path);
    }
    if (*file.installed->level <= media_.GetLevel()) return false;
    if (ZORInsAction::GetInstallMode() == ZORInsEnum::InstallMode::Additional) SaveMediaCopy(file);
    return true;
  }

  // What stands at a file's place. Over an installation a delivery asks both which rights the
  // administrator took from the file and what the file replaces, and one lstat answers both.
  struct Place {
    // False where the lstat cannot tell: for a link, which the file layer follows, and for a
    // failure other than a missing entry, whose reason the file layer throws.
    bool told = false;
    std::optional<BitMask<ZORInsIO::Type>> type;
    std::optional<mode_t> file_mode;  // Of a regular file.

    std::optional<BitMask<ZORInsIO::Type>> TypeOf(const Path& path) const {
      return told ? type : ZORInsIO::GetTypeIfPresent(path.GetPath());
    }
  };

  static Place LookAt(const Path& path) {
    struct stat status;
    if (lstat(path.GetPath().c_str(), &status) != 0) {
      return {.told = errno == ENOENT || errno == ENOTDIR, .type = {}, .file_mode = {}};
    }
    if (S_ISLNK(status.st_mode)) return {};
    return {.told = true,
            .type = S_ISDIR(status.st_mode) ? ZORInsIO::Type::Directory : ZORInsIO::Type::File,
            .file_mode = S_ISREG(status.st_mode) ? std::optional{status.st_mode} : std::nullopt};
  }

  // The rights of the group and of others that the administrator took from the installed file
  // stay taken in the one that replaces it: a file closed to them may hold a secret, or be given
  // one by a later action. The records keep the mode given.
  unsigned GivenMode(const File& file, const Place& place) const {
    const unsigned shipped = file.row.permissions;
    if (file.installed == nullptr || !place.file_mode) return shipped;
    const unsigned taken = file.installed->shipped & ~*place.file_mode & (S_IRWXG | S_IRWXO);
    const unsigned given = shipped & ~taken;
    if (ZORInsDB* const state = ZORInsDB::GetInstance(); state != nullptr && given != shipped) {
      state->NoteGivenMode(file.row.target, file.row.dest, {.mode = given, .shipped = shipped});
    }
    return given;
  }

  bool DeliverPlainFile(const File& file, std::size_t index) {
    const Place place = delivery_.over_installation ? LookAt(file.path) : Place{};
    const unsigned mode = GivenMode(file, place);
    // Later actions may have edited it since, and they will not run again.
    if (finished_before_ && ZORInsIO::Exists(file.path.GetPath())) {
      if ((saves_unrecorded_ || !delivery_.over_installation) && file.installed == nullptr) {
        NoteInstalledAnew(file.path.GetPath());
      }
      return true;
    }

    // What a retry finds at the path is its own earlier work.
    const Outcome outcome = delivery_.outcomes[index];
    std::optional<Plan> planned =
        outcome == Outcome::kUntouched ? BackUp(file, place) : Plan{outcome};
    if (!planned) return false;
    // The actions after this one find a file of the new level there, which is not theirs to save,
    // and which is the installation's once they have written it.
    if (file.installed == nullptr && planned->anew) {
      NoteInstalledAnew(file.path.GetPath());
    }
    FileWriters* writers = StartWriting();
    if (!Knowledge().created_folders.contains(file.folder.GetPath())) {
      const Path& top = delivery_.folders.FolderOf(file.row.target);
      if (saves_unrecorded_) made_folders_.List(file.folder, top);
      made_folders_.ListTargetFolder(top, delivery_.folders.FolderOf(kTargetPathVariable));
    }
    CreateFolder(file.folder);
    const FileRow& row = file.row;
    if (writers != nullptr && !std::exchange(placing_probed_, true) &&
        !FileWriters::CanPlaceIn(file.folder.GetPath())) {
      writers_.reset();
      writers = nullptr;
    }
    if (writers != nullptr) {
      if (!writers->HasRoom()) PlaceOldest();
      std::optional<FileWriters::Backup> backup;
      if (planned->save) backup = planned->save->backup;
      writers->Write(row.hash, file.path.GetPath(), row.size, row.time, mode, std::move(backup));
      pending_.push_back(
          {.index = index, .outcome = planned->outcome, .save = std::move(planned->save)});
      return true;
    }
    OpenVolume().ExtractFile(row.hash, file.path.GetPath(), row.size, row.time, mode);
    delivery_.outcomes[index] = planned->outcome;
    return true;
  }

  // Null when this thread writes the files itself, from the volume that it has opened.
  FileWriters* StartWriting() {
    if (!std::exchange(writers_tried_, true) && !volume_) {
      writers_ = FileWriters::Start(VolumeIndex(), ZORInsZipFile::Naming::kByContent,
                                    FailureReach::kLaterResults, backup_folder_);
      opened_volume_ |= writers_ != nullptr;
    }
    if (!writers_) OpenVolume();
    Announce();
    return writers_.get();
  }

  // What writing the file will amount to; nothing when what is there could not be saved. An upgrade
  // saves whatever the file replaces, so that a rollback gives it back; an addition saves what the
  // records know. A recorded file that the writers replace they save themselves. `place` is what
  // LookAt found at the file's path.
  std::optional<Plan> BackUp(const File& file, const Place& place) {
    if (!delivery_.over_installation) return Plan{.outcome = Outcome::kCreated, .anew = true};
    // A link that leads nowhere is saved as well: it is the administrator's.
    auto type = place.TypeOf(file.path);
    if (!ClearWay(file, type)) return std::nullopt;
    const InstalledFile* installed = file.installed;
    if (!type) {
      if (installed != nullptr) LogNothingToSave(file.path);
      return Plan{.outcome = Outcome::kCreated, .anew = true};
    }
    if (installed == nullptr) {
      if (IsOwnEarlierWork(file) || WasMadeByThisRun(file.path.GetPath())) {
        return Plan{.outcome = Outcome::kCreated, .anew = true};
      }
      if (!saves_unrecorded_) return Plan{Outcome::kCreated};
      return Save(file.path, file.row.target) ? std::optional{Plan{Outcome::kReplacedUnrecorded}}
                                              : std::nullopt;
    }
    if (installed->inBackup) return Plan{Outcome::kReplaced};
    const std::string level = installed->level->GetText();
    const Path& top = delivery_.folders.FolderOf(installed->target);
    if (writers_ != nullptr && *type == ZORInsIO::Type::File) {
      VEKSysZipFile* archive =
          ZORInsActionFile::GetBackupArchive(level, installed->target, backup_folder_);
      if (archive == nullptr) return std::nullopt;
      return Plan{Outcome::kReplaced, DeferredSave{.backup = {archive, top.GetPath()},
                                                   .path = file.path.GetPath(),
                                                   .level = level,
                                                   .variable = installed->target}};
    }
    return SaveNow(file.path, level, installed->target) ? std::optional{Plan{Outcome::kReplaced}}
                                                        : std::nullopt;
  }

  // The writers may be adding to the same archive until the files before are in place.
  bool SaveNow(const Path& path, const std::string& level, const std::string& variable) {
    PlaceAll();
    return ZORInsActionFile::AddToBackupArchive(
        path, level, variable, delivery_.folders.FolderOf(variable), backup_folder_);
  }

  // A run that takes up an interrupted one, resuming it or starting it again, finds the new files
  // that the interrupted one wrote: they are not the administrator's, and a rollback removes them.
  bool IsOwnEarlierWork(const File& file) {
    return ZORInsAction::GetRecoveryMode() != ZORInsEnum::IncompleteChoice::kNotAsked &&
           ZORInsIO::Exists(file.path.GetPath()) &&
           FileHasher{}.Hash(file.path.GetPath()) == file.row.hash;
  }

  // Where a file, or a link that leads to no folder, stands in place of one of the file's folders,
  // or a folder in place of the file, saves what is there and removes it. False when something
  // could not be saved. `type` is what is at the file's path, and becomes what is left there.
  bool ClearWay(const File& file, std::optional<BitMask<ZORInsIO::Type>>& type) {
    const std::string& parent = file.folder.GetPath();
    if (!cleared_folders_.contains(parent)) {
      if (!ClearFolders(file)) return false;
      cleared_folders_.insert(parent);
    }
    if (type != ZORInsIO::Type::Directory) return true;
    PlaceAll();
    if (!SaveTree(file.path, file.row.target)) return false;
    ZORInsIO::Delete(file.path.GetPath());
    found_folders_.clear();
    type.reset();
    return true;
  }

  bool ClearFolders(const File& file) {
    const Path& top = delivery_.folders.FolderOf(file.row.target);
    std::vector<Path> folders;
    for (Path folder = file.folder;
         NameInside(top, folder) && !found_folders_.contains(folder.GetPath());
         folder = folder.GetParent()) {
      folders.push_back(folder);
    }
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
      auto type = ZORInsIO::GetTypeIfPresent(folder->GetPath());
      if (type != ZORInsIO::Type::Directory && !pending_.empty()) {
        // The files before may put something there, and what lies in the way goes only once they
        // are in place. No file that they place changes a folder.
        PlaceAll();
        type = ZORInsIO::GetTypeIfPresent(folder->GetPath());
      }
      if (!type) break;
      if (*type == ZORInsIO::Type::Directory) {
        if (!SaveFolderOnTheWay(*folder, file.row.target)) return false;
        found_folders_.insert(folder->GetPath());
        continue;
      }
      // A link to a folder is the administrator's, and leads on.
      if (type->Has(ZORInsIO::Type::Directory)) {
        found_folders_.insert(folder->GetPath());
        continue;
      }
      if (!Save(*folder, file.row.target)) return false;
      ZORInsIO::DeleteFile(folder->GetPath());
      break;
    }
    return true;
  }

  // A rollback that takes away the files of a folder takes away the folder, and the saved entry
  // gives it back with its mode. A folder that the upgrade only adds to is not replaced, so the
  // log does not name it.
  bool SaveFolderOnTheWay(const Path& folder, const std::string& variable) {
    if (!saves_unrecorded_ || made_folders_.Contains(folder)) return true;
    const ZORInsVersion* newest = InstalledFilesContainer::GetInstance(action_).GetNewestLevel();
    // Each folder is saved once, on the way to the first of its files.
    if (newest == nullptr || !saved_folders_.insert(folder.GetPath()).second) return true;
    if (writers_ == nullptr) return SaveNow(folder, newest->GetText(), variable);
    VEKSysZipFile* archive =
        ZORInsActionFile::GetBackupArchive(newest->GetText(), variable, backup_folder_);
    if (archive == nullptr) return false;
    if (!writers_->HasRoom()) PlaceOldest();
    DeferredSave save{.backup = {archive, delivery_.folders.FolderOf(variable).GetPath()},
                      .path = folder.GetPath(),
                      .level = newest->GetText(),
                      .variable = variable};
    writers_->Save(save.backup, save.path);
    pending_.push_back({.index = std::nullopt, .outcome = {}, .save = std::move(save)});
    return true;
  }

  // A folder's own entry comes before what it holds: a rollback makes the folder with its mode,
  // then fills it.
  bool SaveTree(const Path& folder, const std::string& variable) {
    if (!Save(folder, variable)) return false;
    ZORInsIO::FindFile entry{folder.GetPath(), ZORInsIO::kAnyType};
    for (; !entry.End(); entry.Next()) {
      const Path path{entry.GetPath()};
      const bool saved = entry.GetType() == ZORInsIO::Type::Directory ? SaveTree(path, variable)
                                                                      : Save(path, variable);
      if (!saved) return false;
    }
    if (entry.GetError() != 0) {
      const std::string reason = ZORInsSys::GetErrnoMessage(entry.GetError());
      ZORInsErrorQueue::Push(
          "Folder \"" + folder.GetPath() + "\" cannot be read, so it is not replaced: " + reason,
          ZORInsErrorQueue::Tech);
      return false;
    }
    return true;
  }

  // Saves the file at `path` under the folder of `variable`, in the archive of the level that
  // recorded it, or of the newest level when no record knows it. False, with the reason queued,
  // when it cannot.
  bool Save(const Path& path, const std::string& variable) {
    const Path& top = delivery_.folders.FolderOf(variable);
    const std::string dest = NameInside(top, path).value_or("");
    InstalledFilesContainer& installed = InstalledFilesContainer::GetInstance(action_);
    const InstalledFile* recorded = installed.Find(variable, dest);
    const ZORInsVersion* newest = installed.GetNewestLevel();
    if (recorded == nullptr && (newest == nullptr || !saves_unrecorded_)) {
      ZORInsErrorQueue::Push("File \"" + path.GetPath() +
                                 "\" is in the way and is not among the installed files, so it "
                                 "is not replaced.",
                             ZORInsErrorQueue::Tech);
      return false;
    }
    const std::string level = (recorded ? *recorded->level : *newest).GetText();
    // No record knows it, so the uninstallation is to find it in the backups and give it back.
    if (recorded == nullptr) {
      try {
        administrators_files::Note(backup_folder_ + level, variable, dest);
      } catch (const std::exception& error) {
        ZORInsErrorQueue::Push(error.what(), ZORInsErrorQueue::Tech);
        return false;
      }
    }
    if (!SaveNow(path, level, variable)) return false;
    if (recorded == nullptr) {
      // The administrator is to know where it went.
      const std::string line = "File \"" + path.GetPath() +
                               "\" is not among the installed files; it is saved in " +
                               (backup_folder_ + level).GetPath() + " before it is replaced.";
      ZORInsLoggers::LogLine(ZORInsLoggers::Everything, line);
      ZORInsAction::ProgressAddInfo(line);
    }
    return true;
  }

  bool DeliverToBundle(const File& file) {
    PlaceAll();
    ZORInsBundle& bundle = ZORInsActionFile::GetTargetBundle();
    if (file.installed != nullptr && !BackUpEntry(bundle, file)) return false;
    // The bundle is the one below TARGET_PATH, whichever variable the row names.
    StartWriting();
    if (!OpenVolume().ExtractToBundle(bundle, file.row.hash, bundle.PathOf(*file.bundle_entry),
                                      file.row.size)) {
      NoteKeptOut(file);
    }
    return true;
  }

  // The marker file that VEKBundleFMPath names keeps some files out of the bundle: the records of
  // the level leave them out, so that a check, an upgrade and the uninstallation do not look for
  // them.
  static void NoteKeptOut(const File& file) {
    ZORInsLoggers::LogLine(ZORInsLoggers::Everything,
                           "File \"" + file.path.GetPath() +
                               "\" is kept out of the bundle by its marker file, and is not " +
                               "recorded as installed.");
    if (ZORInsDB* const state = ZORInsDB::GetInstance()) {
      state->NoteKeptOutFile(file.row.target, file.row.dest);
    }
  }

  bool BackUpEntry(ZORInsBundle& bundle, const File& file) {
    const std::string& name = *file.bundle_entry;
    if (bundle.LacksEntry(name)) {
      LogNothingToSave(file.path);
      return true;
    }
    const std::string why =
        bundle.BackupEntry(file.installed->level->GetText(), name, backup_folder_);
    if (why.empty()) {
      // An undo leaves the bundle's entries as they are.
      NoteLastingBackup(backup_folder_ + file.installed->level->GetText());
      return true;
    }
    ZORInsErrorQueue::Push(why, ZORInsErrorQueue::Tech);
    return false;
  }

  // The newer file stays, and the media's goes where a rollback to the media's level will find it.
  void SaveMediaCopy(const File& file) {
    std::optional<bool>& wanted = Knowledge().keeps_media_level;
    if (!wanted) wanted = ZORInsIO::Exists((backup_folder_ + media_.GetLevelText()).GetPath());
    if (!*wanted || file.installed->inBackup) return;
    PlaceAll();
    try {
      CopyToBackup(OpenVolume(), file);
    } catch (const std::exception& error) {
      // The run goes on, so nobody is asked for the volume.
      action_.SetReturnCodeElement(nullptr);
      LogFileError("File \"" + file.path.GetPath() +
                   "\" should be backed up instead of installed, but" +
                   (volume_ ? std::string{": "} + error.what() : " the CAF is missing."));
    }
  }

  void CopyToBackup(ZORInsZipFile& volume, const File& file) {
    const FileRow& row = file.row;
    const std::string& level = media_.GetLevelText();
    if (file.bundle_entry) {
      ZORInsBundle& bundle = ZORInsActionFile::GetBundle(level, backup_folder_);
      if (bundle.HasEntry(*file.bundle_entry)) return;
      volume.ExtractToBundle(bundle, row.hash, bundle.PathOf(*file.bundle_entry), row.size);
      return;
    }
    VEKSysZipFile* archive = ZORInsActionFile::GetBackupArchive(level, row.target, backup_folder_);
    if (archive == nullptr) throw std::runtime_error{"the backup archive cannot be opened."};
    const std::string name = NameInside(delivery_.folders.FolderOf(row.target), file.path).value();
    volume.CopyToArchive(*archive, row.hash, {name, row.size, row.time, row.permissions});
  }

  // A row whose size is not that of its entry would fail halfway, or take a short entry for a whole
  // one. A volume that cannot be read is left to the readers to report.
  void RefuseSizesTheVolumeLacks(FileList& rows, const std::vector<SizedRow>& sized) {
    if (sized.empty()) return;
    const std::optional<EntrySizes> sizes = ReadEntrySizes();
    if (!sizes) return;
    for (const SizedRow& checked : sized) {
      // A missing entry is named when its file is due.
      const std::optional<std::uint64_t> held = sizes->Of(checked.entry);
      if (!held || *held == checked.size) continue;
      // Read again to be named.
      for (std::size_t index = 0; index < checked.index; ++index) rows.Next();
      const FileRow row = rows.Next().value();
      rows.Rewind();
      throw FileActionError{"The file list gives \"" + row.dest + "\" of " + row.target +
                            " (featureid " + action_.GetFeatureId() + ") " +
                            std::to_string(row.size) + " bytes, but the volume " + ArchivePath() +
                            " holds " + std::to_string(*held) + " in its entry " + row.hash + "."};
    }
  }

  // The sizes of the volume's entries, by their names.
  struct EntrySizes {
    std::shared_ptr<const ZipVolumeIndex> index;
    std::unordered_map<std::string, std::uint64_t> listed;  // Where there is no index.

    std::optional<std::uint64_t> Of(const std::string& entry) const {
      if (index) return index->SizeOf(entry);
      const auto held = listed.find(entry);
      return held == listed.end() ? std::nullopt : std::optional{held->second};
    }
  };

  // From the index that the writers read the volume through, which learns no entry's time and so
  // costs no time-zone lookup for each; from the volume's listing where the index cannot read it.
  std::optional<EntrySizes> ReadEntrySizes() {
    const std::string& archive = ArchivePath();
    if (archive.empty()) return std::nullopt;
    if (const std::shared_ptr<const ZipVolumeIndex>& index = VolumeIndex()) {
      return EntrySizes{.index = index, .listed = {}};
    }
    EntrySizes sizes;
    try {
      for (ZORInsZipFile::Entry& entry :
           ZORInsZipFile{archive, ZORInsZipFile::Naming::kByContent}.BrowseZip()) {
        sizes.listed.emplace(std::move(entry.name), entry.size);
      }
    } catch (const std::runtime_error&) {
      return std::nullopt;
    }
    return sizes;
  }

  // Read once; null for a volume that the index cannot read.
  const std::shared_ptr<const ZipVolumeIndex>& VolumeIndex() {
    if (!volume_index_) volume_index_ = ZipVolumeIndex::Open(ArchivePath());
    return *volume_index_;
  }

  // A feature that has nothing new does not need its volume.
  ZORInsZipFile& OpenVolume() {
    if (!volume_) {
      volume_.emplace(ArchivePath(), ZORInsZipFile::Naming::kByContent);
      opened_volume_ = true;
    }
    return *volume_;
  }

  // Asked for once: when the volume is not known, the answer to the dialog is the next one.
  const std::string& ArchivePath() {
    if (archive_path_) return *archive_path_;
    std::string archive = GetArchivePath(action_).GetPath();
    // The readers would refuse a pipe or a device there, without a word on what it is.
    if (struct stat status;
        !archive.empty() && stat(archive.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      throw FileActionError{"The archive " + archive + " is no file."};
    }
    return archive_path_.emplace(std::move(archive));
  }

  void Announce() {
    if (std::exchange(announced_, true)) return;
    std::string size = ZORInsProgressBar::ToReadableSize(action_.GetDiskSpace());
    size.erase(size.find(' '), 1);  // This line has the unit right behind the number.
    ZORInsAction::ProgressAddInfo(action_.GetFeatureName() + " (" + size + ")");
  }

  ZORInsAction& action_;
  Delivery& delivery_;
  const ZORInsMedia& media_;
  const std::string token_;
  const Path backup_folder_;
  const bool finished_before_;
  // Only a rollback to the level before an upgrade gives back what no record knows: an addition
  // to the level would have it come back over the added files.
  const bool saves_unrecorded_;
  MadeFolders made_folders_;
  std::unordered_set<std::string> judged_variables_;  // Those whose folders Reached judged.
  std::optional<std::string> archive_path_;
  std::optional<std::shared_ptr<const ZipVolumeIndex>> volume_index_;
  std::optional<ZORInsZipFile> volume_;
  bool opened_volume_ = false;
  std::unique_ptr<FileWriters> writers_;  // Declared after what its pending files need.
  bool writers_tried_ = false;
  bool placing_probed_ = false;
  std::deque<Pending> pending_;
  std::unordered_set<std::string> cleared_folders_;  // Where nothing but folders lead to a file.
  // Folders on the way to files, found as folders or links to folders and saved: nothing but the
  // removal of a folder at a file's place changes them.
  std::unordered_set<std::string> found_folders_;
  std::unordered_set<std::string> saved_folders_;  // Saved on the way to a file, or about to be.
  std::uint64_t unreported_bytes_ = 0;
  bool announced_ = false;
};

}  // namespace

bool InstallFiles(ZORInsAction& action, Delivery& delivery) {
  return Installation{action, delivery}.Run();
}

std::vector<std::string> ListMadeFolders(const Path& target) {
  std::vector<std::string> folders;
  for (const Path& list :
       {MadeFoldersList(target), target + kInstallDataFolder + kMadeFoldersFile}) {
    std::istringstream lines{ZORInsIO::ReadWholeFile(list.GetPath()).value_or("")};
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) folders.push_back(std::move(line));
    }
  }
  std::ranges::sort(folders, std::greater{});
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  return folders;
}

void ForgetTarget() {
  Knowledge() = {};
  ForgetSavedChanges();
  ZORInsActionFile::GetTargetBundle().SetPath({});
}

void ZORInsActionFile::ResetExistingDirectories() { Knowledge().created_folders.clear(); }
