#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/actions/action.h"
#include "engine/actions/files/action_results.h"
#include "engine/actions/files/bundle.h"
#include "engine/actions/files/file_action.h"
#include "engine/actions/files/file_hash.h"
#include "engine/actions/files/installed_files.h"
#include "engine/actions/files/target_folders.h"
#include "engine/config-actions/management/operations.h"
#include "engine/config-actions/management/outcome.h"
#include "engine/core/environment.h"
#include "engine/core/ordered_work.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/vocabulary/file_mode.h"
#include "engine/vocabulary/reserved_names.h"
#include "platform/bundles/resources.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/trust.h"

namespace {

constexpr std::size_t kProgressSteps = 100;
// A finding is small, and the more files the workers have in hand, the less a large one that
// they hash holds up the others.
constexpr std::size_t kFindingsPerWorker = 1024;

// The lines that name a file's damage; none when it is as it was installed or not checked.
using Finding = std::vector<std::string>;

constexpr struct {
  mode_t bit;
  const char* name;
} kSpecialBits[] = {{S_ISUID, "set-user-ID"}, {S_ISGID, "set-group-ID"}, {S_ISVTX, "sticky"}};

std::string DescribeUnreadable(const std::string& path) {
  return "Cannot open file \"" + path + '"';
}

std::string OctalOf(mode_t mode) {
  std::ostringstream text;
  text << std::oct << mode;
  return text.str();
}

// Names the set-id and sticky bits that were added or removed, as they matter most.
// `kind` is "File" or "Folder".
std::string DescribeModeChange(const std::string& path, mode_t found, mode_t installed,
                               const char* kind = "File") {
  std::string line = std::string{kind} + " \"" + path + "\" has mode " + OctalOf(found) +
                     ", where " + OctalOf(installed) + " was installed";
  std::string changes;
  for (const auto& [bit, name] : kSpecialBits) {
    if ((found & bit) == (installed & bit)) continue;
    changes += (changes.empty() ? "" : ", ") + std::string{name} +
               ((found & bit) != 0 ? " added" : " removed");
  }
  if (!changes.empty()) line += " (" + changes + ")";
  return line + ".";
}

// The installation gives no file capabilities, which grant a program root's powers as a set-id bit
// does: the installer writes each file anew, which carries over no extended attribute.
Finding DescribeCapabilities(const std::string& path, const ZORInsIO::FileDescriptor& file) {
  if (fgetxattr(file.Get(), "security.capability", nullptr, 0) < 0) return {};
  return {"File \"" + path + "\" has file capabilities, which the installation did not give."};
}

// The lines that name a mode other than `given`, and one with which no file may stand.
Finding DescribeMode(const std::string& path, mode_t found, mode_t given) {
  Finding lines;
  if (found != given) lines.push_back(DescribeModeChange(path, found, given));
  // An earlier installer recorded such modes as it gave them: the record does not make them safe.
  if (const char* reason = UnsafeModeReason(found)) {
    lines.push_back("File \"" + path + "\" has mode " + OctalOf(found) + ", which " + reason + ".");
  }
  return lines;
}

void Append(Finding& finding, Finding lines) {
  for (std::string& line : lines) finding.push_back(std::move(line));
}

std::string DescribeUnreached(const std::string& path, const std::exception& refused) {
  std::string why = refused.what();
  while (!why.empty() && (why.back() == '\n' || why.back() == '.')) why.pop_back();
  return "File \"" + path + "\" was not checked, as the installer does not reach it: " + why + ".";
}

std::string DescribeFailedCall(const std::string& path, const std::string& call, int error) {
  return std::string{call == "read" ? "Cannot read" : "Cannot open"} + " file \"" + path + "\" (" +
         call + ": " + ZORInsSys::GetErrnoMessage(error) + ")";
}

// What stands in a file's place where the media installed a file; empty for a file.
std::string DescribeReplacement(const struct stat& entry) {
  // The media installs no links: one in a file's place, whatever it leads to, is a change.
  if (S_ISLNK(entry.st_mode)) return "a link";
  if (S_ISDIR(entry.st_mode)) return "a folder";
  if (const char* kind = ZORInsIO::DescribeSpecialKind(entry.st_mode)) return kind;
  return "";
}

// The line that names what stands at `path`, with `entry` its status, in a file's place.
std::string DescribeReplaced(const std::string& path, const struct stat& entry) {
  return "File \"" + path + "\" has been replaced by " + DescribeReplacement(entry) + ".";
}

// The line that names what stands at `path` when it is no file, with `entry` its status.
std::optional<std::string> DescribeOtherThanFile(const std::string& path, struct stat& entry) {
  if (lstat(path.c_str(), &entry) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "File \"" + path + "\" does not exist.";
    return DescribeFailedCall(path, "lstat", errno);
  }
  if (!DescribeReplacement(entry).empty()) return DescribeReplaced(path, entry);
  return std::nullopt;
}

// The installer writes each file as the user that runs it, root or one who installs for herself,
// and the records keep its mode, not its owner: a program, which its recorded mode tells, that now
// belongs to anyone else, or that a group other than root's may write, is one that root no longer
// runs, and an upgrade that starts it is refused. A file that is no program may belong to a service
// user by the media's own doing (its program gives her the data and settings she works with), so
// its owner says nothing. `mode_named` tells that the line of a changed mode names the rest.
Finding DescribeUntrustedProgram(const std::string& path, const struct stat& entry,
                                 const InstalledFile& installed, bool mode_named) {
  if ((installed.permissions & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return {};
  const std::string why = ZORInsIO::WhyUntrusted(entry, path);
  const bool own = entry.st_uid == 0 || entry.st_uid == geteuid();
  // Only root trusts no group but its own; one who installs for herself shares her group. A mode
  // that others may write is named for its mode.
  if (why.empty() || (own && (mode_named || geteuid() != 0 || (entry.st_mode & S_IWOTH) != 0))) {
    return {};
  }
  return {"File \"" + path + "\" is a program that " + why +
          ", so root does not start it, and an upgrade as root that runs it is refused."};
}

// Opens the file at `path` for the check, through the file layer's walk, with `entry` its status:
// where something else stands there, or it cannot be opened, the line that says so goes to `lines`
// and no file is given.
ZORInsIO::FileDescriptor OpenToCheck(const std::string& path, struct stat& entry, Finding& lines) {
  if (std::optional<std::string> elsewise = DescribeOtherThanFile(path, entry)) {
    lines.push_back(std::move(*elsewise));
    return {};
  }
  ZORInsIO::FileDescriptor file;
  try {
    file = ZORInsIO::OpenToRead(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  } catch (const std::exception& refused) {
    lines.push_back(DescribeUnreached(path, refused));
    return {};
  }
  if (!file) lines.push_back(DescribeFailedCall(path, "open", errno));
  return file;
}

// Runs on a worker: touches nothing but the file. Root reaches it by the file layer's walk, so that
// another user's link or folder on the way feeds the check no file of hers, or one she may not
// read.
// A file that an action of the installation wrote since holds `written`, which is as good.
Finding DescribeDamage(const std::string& path, const InstalledFile& installed,
                       const std::optional<std::string>& written, const std::stop_token& stop) {
  // One buffer for all the files that a worker reads.
  thread_local FileHasher hasher;
  struct stat entry;
  Finding unopened;
  const ZORInsIO::FileDescriptor file = OpenToCheck(path, entry, unopened);
  if (!file) return unopened;
  mode_t mode = 0;
  const std::optional<std::string> hash = hasher.Hash(file, mode, stop);
  if (!hash) {
    if (stop.stop_requested()) return {};
    if (fstat(file.Get(), &entry) == 0 && !S_ISREG(entry.st_mode)) {
      return {DescribeReplaced(path, entry)};
    }
    return {DescribeFailedCall(path, "read", errno)};
  }
  Finding finding = DescribeUntrustedProgram(path, entry, installed, mode != installed.permissions);
  if (hash != installed.hash && hash != written)
    finding.push_back("File \"" + path + "\" has been modified after the installation.");
  Append(finding, DescribeMode(path, mode, installed.permissions));
  Append(finding, DescribeCapabilities(path, file));
  return finding;
}

// Runs on a worker, as DescribeDamage. A file that only an action wrote, whose content is not
// compared: a file that stands there is named only for its mode, against the one that the action
// left, and anything else in its place as in an installed file's. One that is not there is not
// named: the records keep no deletion, and a later action of the installation may have made it go.
Finding DescribeWrittenMode(const std::string& path, mode_t left) {
  struct stat entry;
  if (lstat(path.c_str(), &entry) != 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
  Finding unopened;
  const ZORInsIO::FileDescriptor file = OpenToCheck(path, entry, unopened);
  if (!file) return unopened;
  if (fstat(file.Get(), &entry) != 0) return {DescribeFailedCall(path, "fstat", errno)};
  if (!S_ISREG(entry.st_mode)) {
    return {DescribeReplaced(path, entry)};
  }
  Finding finding = DescribeMode(path, entry.st_mode & ALLPERMS, left);
  Append(finding, DescribeCapabilities(path, file));
  return finding;
}

// What stands in the place of the folders between a target folder and its files. The media makes
// folders, never links, so a link in a folder's place is named, once. The files below it are
// checked where it leads when the installer follows it, as an upgrade and an uninstallation do
// with the administrator's own link (a data folder moved to another disk and linked back); below
// a link that they refuse to follow, the files count as missing.
class FoldersOnTheWay {
 public:
  struct Link {
    std::string path;  // Empty when no folder on the way is a link.
    bool followed = true;
  };

  // The first link on the way down from `top` to `folder`, `folder` included; `lines` receives the
  // line that names it the first time it is met.
  const Link& Of(const ZORInsIO::Path& top, const ZORInsIO::Path& folder, Finding& lines) {
    if (const auto known = links_.find(folder.GetPath()); known != links_.end()) {
      return known->second;
    }
    Link link;
    if (ZORInsIO::NameInside(top, folder)) {
      link = Of(top, folder.GetParent(), lines);
      if (link.path.empty()) link = Examine(folder.GetPath(), lines);
    }
    return links_.emplace(folder.GetPath(), std::move(link)).first->second;
  }

 private:
  static Link Examine(const std::string& folder, Finding& lines) {
    struct stat entry;
    if (lstat(folder.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return {};
    std::string named = "Folder \"" + folder + "\" has been replaced by a link";
    std::error_code unread;
    if (const auto target = std::filesystem::read_symlink(folder, unread); !unread) {
      named += " to \"" + target.string() + '"';
    }
    const std::string refusal = WhyNotFollowed(folder);
    if (refusal.empty()) {
      lines.push_back(named + "; the files below it were checked where it leads.");
      return {.path = folder, .followed = true};
    }
    lines.push_back(named + ", which the installer does not follow: " + refusal);
    return {.path = folder, .followed = false};
  }

  // The refusal of the rule by which the installer follows links, when it refuses this one. A link
  // that leads to no folder needs none: the files below it are missing anyway.
  static std::string WhyNotFollowed(const std::string& link) {
    struct stat target;
    if (stat(link.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return "";
    try {
      ZORInsIO::OpenFolder(link);
    } catch (const std::exception& refused) {
      std::string why = refused.what();
      while (!why.empty() && why.back() == '\n') why.pop_back();
      return why;
    }
    return "";
  }

  std::unordered_map<std::string, Link> links_;
};

// The installation's resource bundle, whose entries are read on the engine thread: the bundle
// checks each one against the checksum it holds, which is the SHA-256 that media.db records.
class BundleCheck {
 public:
  explicit BundleCheck(TargetFolders& folders)
      : bundle_{ZORInsActionFile::GetTargetBundle()}, placed_{folders.PlaceTargetBundle()} {}
  ~BundleCheck() { bundle_.CloseReader(); }

  // Whether the entries are checked at all; they are not when the bundle cannot be read.
  bool IsReadable() const { return readable_; }

  bool IsPlaced() const { return placed_; }

  std::string DescribeBlockedWriter() const {
    return placed_ ? bundle_.DescribeBlockedWriter() : std::string{};
  }

  Finding Check(const std::string& entry, const std::string& installed_hash) {
    recorded_.insert(entry);
    const std::string file = BundleFile();
    if (!readable_) return Opened(file);
    const std::string named = "Entry \"" + entry + "\" of the bundle \"" + file + '"';
    std::string digest;
    const ResultCode read = bundle_.DigestEntry(entry, digest);
    if (IsSuccess(read)) {
      if (digest == installed_hash) return {};
      return {named + " has been modified after the installation."};
    }
    if (StatusOf(read) == kNotFound) return {named + " does not exist."};
    return {named + " is damaged: its stored data cannot be read or does not match its checksum."};
  }

  // An entry that no record knows, such as one that only a newer level had, would pass for the
  // installation's own.
  Finding NameUnrecorded() {
    if (!readable_) return {};
    const std::optional<std::vector<std::string>> entries = bundle_.ListEntries();
    if (!entries) return {"Cannot list the entries of the bundle \"" + BundleFile() + "\"."};
    Finding lines;
    for (const std::string& entry : *entries) {
      if (recorded_.contains(entry)) continue;
      lines.push_back("Entry \"" + entry + "\" of the bundle \"" + BundleFile() +
                      "\" was installed by no level of the installation.");
    }
    return lines;
  }

 private:
  std::string BundleFile() const { return placed_ ? bundle_.PathOf(ZORSysRscGetBundleName()) : ""; }

  // Names a bundle that cannot be read once, and then passes over its entries.
  Finding Opened(const std::string& file) {
    if (std::exchange(opening_told_, true)) return {};
    if (!placed_) return {"The resource bundle lies outside the installation folder."};
    const std::string named = "The bundle \"" + file + '"';
    constexpr char kNotChecked[] = ", so its entries were not checked.";
    struct stat entry;
    if (lstat(file.c_str(), &entry) != 0) {
      if (errno == ENOENT) return {named + " does not exist."};
    } else if (S_ISLNK(entry.st_mode)) {
      return {named + " has been replaced by a link" + kNotChecked};
    } else if (S_ISDIR(entry.st_mode)) {
      return {named + " has been replaced by a folder" + kNotChecked};
    } else if (!S_ISREG(entry.st_mode)) {
      return {named + " has been replaced by something that is not a file" + kNotChecked};
    }
    const std::string cannot = "Cannot open the bundle \"" + file + "\": ";
    const ZORInsIO::FileDescriptor opened{open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (!opened) return {cannot + "open() failed: " + std::strerror(errno) + kNotChecked};
    return {cannot + "its header or index is damaged or cut short (" +
            std::to_string(entry.st_size) + " bytes)" + kNotChecked};
  }

  // The media installs no links, so one in the bundle's place is a change and is not followed.
  bool IsPlainFile() const {
    struct stat entry;
    return lstat(BundleFile().c_str(), &entry) == 0 && S_ISREG(entry.st_mode);
  }

  ZORInsBundle& bundle_;
  bool placed_;
  bool readable_ = placed_ && IsPlainFile() && IsSuccess(bundle_.OpenReader());
  bool opening_told_ = false;
  std::unordered_set<std::string> recorded_;
};

// The records in the order of their paths, so that the files of one folder come one after another
// and the way to each folder is walked and judged once, where the records' own order jumps from
// folder to folder.
std::vector<const InstalledFile*> InPathOrder(const InstalledFilesContainer& installed) {
  std::vector<const InstalledFile*> files;
  files.reserve(installed.size());
  for (const auto& [key, file] : installed) files.push_back(&file);
  std::ranges::sort(files, [](const InstalledFile* left, const InstalledFile* right) {
    return std::tie(left->target, left->dest) < std::tie(right->target, right->dest);
  });
  return files;
}

// Hashes the files on workers while the engine thread names them, and reports in the order of
// the paths, so that the lines and the progress are those of a check on one thread.
class IntegrityCheck {
 public:
  explicit IntegrityCheck(const ZORInsAction& action)
      : installed_{InstalledFilesContainer::GetInstance(action)},
        outcome_{action},
        folders_{action},
        os_folder_{action.GetMedia().GetOsds()},
        workers_{GetWorkerCount()},
        work_{workers_, workers_ * kFindingsPerWorker},
        step_size_{std::max<std::size_t>(
            (installed_.size() + results_.files.size()) / kProgressSteps, 1)} {}

  void Run() {
    // The files are partly those of either level.
    if (ZORInsAction::SoftwareMgtIsRollbackInterrupted()) return Refuse(".RollbackInterrupted");
    if (const std::string level = ZORInsAction::SoftwareMgtGetUnfinishedUpgradeLevel();
        !level.empty()) {
      return Refuse(".UnfinishedUpgrade", {level});
    }
    if (!installed_.IsComplete()) outcome_.Fail(".FileListUnreadable");
    if (!unread_results_.empty()) {
      outcome_.FailWithLine(unread_results_ +
                            ", so a file that an action of the installation wrote since its level "
                            "installed it is named as modified.");
    }
    for (const InstalledFile* file : InPathOrder(installed_)) {
      if (!work_.HasRoom() && !ReportOldest()) return;
      Plan(*file);
    }
    for (const auto& [key, result] : results_.files) {
      if (!work_.HasRoom() && !ReportOldest()) return;
      PlanWritten(key.first, key.second, result);
    }
    while (!work_.empty())
      if (!ReportOldest()) return;
    if (bundle_) {
      for (const std::string& line : bundle_->NameUnrecorded()) outcome_.FailWithLine(line);
    }

    TellWhatIsNotChecked();
    if (outcome_.HasFailed()) {
      ManagementOutcome::CloseLogSection("End of Check Integrity");
      // Scripts judge a check by its exit code.
      ZORInsAction::MarkRunFailed();
    } else {
      outcome_.Tell(".NoErrors");
    }
  }

 private:
  void Refuse(const std::string& key, const std::vector<std::string>& parameters = {}) {
    outcome_.Fail(key, parameters);
    ZORInsAction::MarkRunFailed();
  }

  void TellWhatIsNotChecked() const {
    if (exempt_ != 0) outcome_.Tell(".NotCheckedExempt", {std::to_string(exempt_)});
    if (entries_ != 0) outcome_.Tell(".NotCheckedEntryModes", {std::to_string(entries_)});
    if (written_ != 0) outcome_.Tell(".NotCheckedWrittenContent", {std::to_string(written_)});
  }

  void Plan(const InstalledFile& file) {
    if (file.doNotCheck) {
      ++exempt_;
      return work_.AddResult({});
    }
    // A file whose path does not start with the operating-system folder is a plain one.
    if (const std::optional<std::string> entry =
            file.inBundle ? ZORInsBundle::EntryNameOf(file.dest, os_folder_) : std::nullopt) {
      if (!bundle_) {
        bundle_.emplace(folders_);
        // The next upgrade would stop at it.
        if (std::string blocked = bundle_->DescribeBlockedWriter(); !blocked.empty()) {
          work_.AddResult({std::move(blocked)});
        }
        if (bundle_->IsPlaced()) JudgeBundlePlace(file.target);
      }
      if (bundle_->IsReadable()) ++entries_;
      return work_.AddResult(bundle_->Check(*entry, file.hash));
    }
    std::optional<ZORInsIO::Path> resolved;
    try {
      resolved = folders_.Resolve(file.target, file.dest);
    } catch (...) {
      // Thrown in its turn, after the findings of the records before it.
      return work_.AddFailure(std::current_exception());
    }
    if (!resolved) return work_.AddResult({DescribeUnreadable(file.dest)});
    Finding lines;
    JudgeFolder(folders_.FolderOf(file.target), resolved->GetParent(),
                (file.permissions & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0, lines);
    JudgeFolderModes(folders_.FolderOf(file.target), resolved->GetParent(), lines);
    const FoldersOnTheWay::Link& link = LinkOnTheWay(file.target, *resolved, lines);
    if (!link.followed) {
      lines.push_back(DescribeUnfollowed(*resolved, link));
      return work_.AddResult(std::move(lines));
    }
    work_.Add([path = resolved->GetPath(), &file, written = WrittenByAction(file),
               lines = std::move(lines)](std::stop_token stop) {
      Finding finding = lines;
      for (std::string& line : DescribeDamage(path, file, written, stop)) {
        finding.push_back(std::move(line));
      }
      return finding;
    });
  }

  // A file that only an action of the installation wrote, which no level installed. The media does
  // not know its content, which the administrator may change, so only its mode is held against
  // what the action left; its place and its folder are judged as an installed file's.
  void PlanWritten(const std::string& variable, const std::string& name,
                   const action_results::Result& result) {
    if (!result.written || installed_.Find(variable, name) != nullptr) return;
    std::optional<ZORInsIO::Path> resolved;
    try {
      resolved = folders_.Resolve(variable, name);
    } catch (...) {
      return work_.AddFailure(std::current_exception());
    }
    if (!resolved) return;
    ++written_;
    Finding lines;
    JudgeFolder(folders_.FolderOf(variable), resolved->GetParent(),
                (result.mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0, lines);
    const FoldersOnTheWay::Link& link = LinkOnTheWay(variable, *resolved, lines);
    if (!link.followed) {
      lines.push_back(DescribeUnfollowed(*resolved, link));
      return work_.AddResult(std::move(lines));
    }
    work_.Add([path = resolved->GetPath(), mode = static_cast<mode_t>(result.mode),
               lines = std::move(lines)](std::stop_token) {
      Finding finding = lines;
      Append(finding, DescribeWrittenMode(path, mode));
      return finding;
    });
  }

  static std::string DescribeUnfollowed(const ZORInsIO::Path& file,
                                        const FoldersOnTheWay::Link& link) {
    return "File \"" + file.GetPath() + "\" is missing: the installer does not follow the link \"" +
           link.path + "\" on its way.";
  }

  const FoldersOnTheWay::Link& LinkOnTheWay(const std::string& variable, const ZORInsIO::Path& file,
                                            Finding& lines) {
    return links_.Of(folders_.FolderOf(variable), file.GetParent(), lines);
  }

  // What an action of the installation left in the file since its level installed it.
  std::optional<std::string> WrittenByAction(const InstalledFile& file) const {
    const auto found = results_.files.find({file.target, file.dest});
    if (found == results_.files.end() || !found->second.written) return std::nullopt;
    const std::optional<ZORInsVersion> level = ZORInsVersion::Parse(found->second.level);
    if (!level || !file.level || *level < *file.level) return std::nullopt;
    return found->second.hash;
  }

  // Nothing, with the reason kept for the check's findings, when a list cannot be read.
  action_results::Results ReadActionResults() {
    try {
      return action_results::Read(folders_.Require(kTargetPathVariable, kInstallDataFolder));
    } catch (const std::exception& error) {
      unread_results_ = ReasonOf(error);
      return {};
    }
  }

  // Root judges the folders of the installed files as the installer judges its target folders and
  // the way to the programs it runs: each folder is named once, with the first file below it. A
  // folder below the target that belongs to another user, where nobody else may write, is named
  // only above a program, which root does not run there: the media's own program may have given
  // it to a service user with the data and settings she works with, which root's upgrade writes
  // there as ever. The records keep no owners, but they tell which files are programs.
  void JudgeFolder(const ZORInsIO::Path& top, const ZORInsIO::Path& folder, bool program,
                   Finding& lines) {
    if (judged_folders_.contains(folder.GetPath())) return;
    if (!program && given_folders_.contains(folder.GetPath())) return;
    std::string why = WhyRootMayNotTrust(top, folder);
    if (!why.empty() && !program && IsGivenToAnotherUser(top, folder)) {
      given_folders_.insert(folder.GetPath());
      return;
    }
    judged_folders_.insert(folder.GetPath());
    if (why.empty() || !told_.insert(why).second) return;
    lines.push_back(std::move(why) +
                    ", so the installed files below it are not safe from other users, and an "
                    "upgrade as root runs no program there.");
  }

  // The installer makes the folders of the files with one mode and changes none: a folder below
  // `top` with another (open to all with the sticky bit, or closed to all but its owner) is named,
  // once. A folder of another user's has the mode that the media's program gave it with her data.
  void JudgeFolderModes(const ZORInsIO::Path& top, const ZORInsIO::Path& folder, Finding& lines) {
    for (ZORInsIO::Path above = folder;
         above.GetPath() != top.GetPath() && ZORInsIO::NameInside(top, above) &&
         moded_folders_.insert(above.GetPath()).second;
         above = above.GetParent()) {
      struct stat status;
      if (lstat(above.GetPath().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
          (status.st_uid != 0 && status.st_uid != geteuid())) {
        continue;
      }
      const mode_t mode = status.st_mode & ALLPERMS;
      if (mode != ZORInsIO::kNewFolderMode) {
        lines.push_back(
            DescribeModeChange(above.GetPath(), mode, ZORInsIO::kNewFolderMode, "Folder"));
      }
    }
  }

  // As ZORInsIO::WhyRootMayNotTrust of `folder`, each folder below `top` judged once: below a
  // folder that root trusts, only the folder itself is left to judge.
  std::string WhyRootMayNotTrust(const ZORInsIO::Path& top, const ZORInsIO::Path& folder) {
    if (const auto known = verdicts_.find(folder.GetPath()); known != verdicts_.end()) {
      return known->second;
    }
    std::string why =
        ZORInsIO::NameInside(top, folder) && WhyRootMayNotTrust(top, folder.GetParent()).empty()
            ? ZORInsIO::WhyRootMayNotTrustBelowTrusted(folder.GetPath())
            : ZORInsIO::WhyRootMayNotTrust(folder.GetPath());
    verdicts_.emplace(folder.GetPath(), why);
    return why;
  }

  // Whether what root does not trust on the way from `top` down to `folder` is a folder that
  // another user owns and nobody else may change: not the target, nor a link, nor a folder that
  // others may write.
  static bool IsGivenToAnotherUser(const ZORInsIO::Path& top, const ZORInsIO::Path& folder) {
    if (!ZORInsIO::WhyRootMayNotTrust(top.GetPath()).empty()) return false;
    bool given = false;
    for (ZORInsIO::Path above = folder;
         above.GetPath() != top.GetPath() && ZORInsIO::NameInside(top, above);
         above = above.GetParent()) {
      struct stat status;
      if (lstat(above.GetPath().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
          (status.st_mode & S_IWOTH) != 0 ||
          ((status.st_mode & S_IWGRP) != 0 && status.st_gid != 0)) {
        return false;
      }
      given = given || (status.st_uid != 0 && status.st_uid != geteuid());
    }
    return given;
  }

  // The bundle's folder gets the checks of the folders of plain files, and the bundle, which the
  // writer reaches by its name, the owner and mode checks of a folder.
  void JudgeBundlePlace(const std::string& target) {
    const ZORInsBundle& bundle = ZORInsActionFile::GetTargetBundle();
    Finding lines;
    links_.Of(folders_.FolderOf(target), ZORInsIO::Path{bundle.GetPath()}, lines);
    if (std::string why = bundle.DescribeUntrustedPlace(); !why.empty()) {
      lines.push_back(std::move(why) +
                      ", so its entries are not safe from other users, and an "
                      "upgrade as root does not write it.");
    }
    if (!lines.empty()) work_.AddResult(std::move(lines));
  }

  // False when the administrator has asked to leave.
  bool ReportOldest() {
    if (ZORInsAction::IsExitInstallerRequested()) return false;
    if (++reported_ % step_size_ == 0) ZORInsAction::AddDuration(1);
    for (const std::string& line : work_.Take()) outcome_.FailWithLine(line);
    return true;
  }

  const InstalledFilesContainer& installed_;
  ManagementOutcome outcome_;
  TargetFolders folders_;
  std::string unread_results_;  // Why the lists of what the actions wrote could not be read.
  const action_results::Results results_ = ReadActionResults();
  std::string os_folder_;
  std::optional<BundleCheck> bundle_;  // Opened at the first entry.
  FoldersOnTheWay links_;
  std::unordered_map<std::string, std::string> verdicts_;  // Of WhyRootMayNotTrust, by folder.
  std::unordered_set<std::string> judged_folders_;
  std::unordered_set<std::string> moded_folders_;
  std::unordered_set<std::string> given_folders_;  // To another user, with no program seen below.
  std::unordered_set<std::string> told_;
  std::size_t exempt_ = 0;
  std::size_t entries_ = 0;
  std::size_t written_ = 0;  // Files that only actions wrote.
  unsigned workers_;
  OrderedWork<Finding> work_;
  std::size_t step_size_;
  std::size_t reported_ = 0;
};

}  // namespace

void CheckIntegrity(const ZORInsAction& action) { IntegrityCheck{action}.Run(); }
