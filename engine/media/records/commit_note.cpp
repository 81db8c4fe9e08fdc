#include "engine/media/records/commit_note.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/actions/files/list_file.h"
#include "engine/core/xml_access.h"
#include "engine/media/layout.h"
#include "engine/media/records/folder_listing.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/xml/element.h"
#include "setupbase/xml/parser.h"

namespace commit_note {
namespace {

using ZORInsIO::Path;

constexpr char kNoteFile[] = "committing";
constexpr char kKeptFoldersFile[] = "KeptByCommits.txt";

// Shares of the work, in percent.
constexpr int kKeptListShare = 0;
constexpr int kComponentsShare = 10;
constexpr int kRecordsShare = 10;
constexpr int kLevelFoldersShare = 20;
constexpr int kBackupsShare = 50;

std::string ReasonOf(const std::exception& error) {
  std::string reason = error.what();
  if (reason.ends_with('\n')) reason.pop_back();
  return reason;
}

// Nothing when it is done, else the line that says why not, naming the file as `shown`; throws
// when the file is not well-formed. A document without a root element is left as it is.
std::optional<std::string> SetRootAttribute(const std::string& path, const std::string& shown,
                                            const char* name, const std::string& value) {
  const char* call = "open";
  const std::optional<std::string> content = ZORInsIO::ReadWholeFile(path, &call);
  if (!content) {
    return "Failed to open " + shown + " (" + call + ": " + ZORInsSys::GetErrnoMessage(errno) + ")";
  }
  std::istringstream input{*content};
  const auto root = XML::Parser{input}.Parse()->GetRootElement();
  if (!root) return std::nullopt;
  root->SetAttribute(name, value);
  std::string failure;
  if (ReplaceXMLFile(path, *root, &failure)) return std::nullopt;
  return DescribeUnwrittenFile(shown, failure);
}

// The entries of `folder` whose names, after `prefix`, are levels lower than `level`.
template <typename Each>
void ForEachLower(const Path& folder, BitMask<ZORInsIO::Type> type, std::string_view prefix,
                  const ZORInsVersion& level, Each each) {
  for (const folder_listing::Entry& entry :
       folder_listing::List(folder, type, folder_listing::WhenMissing::kListEmpty)) {
    if (!entry.name.starts_with(prefix)) continue;
    const auto found = ZORInsVersion::Parse(entry.name.substr(prefix.size()));
    if (found && *found < level) each(entry);
  }
}

class Completion {
 public:
  Completion(const Path& install_data, const ZORInsVersion& level,
             const std::optional<Path>& kept_files, const Observer& observer)
      : install_data_{install_data}, level_{level}, kept_files_{kept_files}, observer_{observer} {}

  bool Run() {
    Step(kKeptListShare, [&] { RememberKeptFiles(); });
    Step(kComponentsShare, [&] { MarkCommitted(); });
    Step(kRecordsShare, [&] { MarkLowerRecordsSuperseded(); });
    Step(kLevelFoldersShare, [&] { DeleteLowerLevelFolders(); });
    Step(kBackupsShare,
         [&] { ZORInsIO::Delete((install_data_.GetParent() + kBackupFolder).GetPath()); });
    if (failed_) return false;
    try {
      ZORInsIO::DeleteFile((install_data_ + kNoteFile).GetPath());
      return true;
    } catch (const std::exception& error) {
      Fail(ReasonOf(error));
      return false;
    }
  }

 private:
  template <typename Work>
  void Step(int share, Work work) {
    try {
      work();
    } catch (const std::exception& error) {
      Fail(ReasonOf(error));
    }
    observer_.stepped(share);
  }

  void Fail(const std::string& line) {
    failed_ = true;
    observer_.failed(line);
  }

  // Only the logs keep them: no later record would know where they are.
  void RememberKeptFiles() {
    if (!kept_files_ || !ZORInsIO::GetTypeIfPresent(kept_files_->GetPath())) return;
    std::vector<Path> folders = ListFoldersOfKeptFiles(install_data_);
    if (std::ranges::find(folders, *kept_files_) != folders.end()) return;
    std::string text;
    for (const Path& folder : folders) text += folder.GetPath() + '\n';
    text += kept_files_->GetPath() + '\n';
    const std::string list = (install_data_ + kKeptFoldersFile).GetPath();
    if (std::string failure; !ZORInsIO::ReplaceFile(list, text, 0644, &failure)) {
      Fail(DescribeUnwrittenFile(list, failure));
    }
  }

  void MarkCommitted() {
    const std::string components = (install_data_ + kInstalledComponentsFile).GetPath();
    if (const auto failure =
            SetRootAttribute(components, components, "committed", level_.GetText())) {
      Fail(*failure);
    }
  }

  // Only a complete level is offered as the end of a rollback.
  void MarkLowerRecordsSuperseded() {
    ForEachLower(install_data_, ZORInsIO::Type::File, kRecordFilePrefix, level_,
                 [&](const folder_listing::Entry& record) {
                   std::optional<std::string> failure = "Failed to open " + record.name;
                   try {
                     failure = SetRootAttribute(record.path, record.name, "complete", "false");
                   } catch (const std::exception& error) {
                     observer_.failed(ReasonOf(error));
                   }
                   if (failure) Fail(*failure);
                 });
  }

  void DeleteLowerLevelFolders() {
    ForEachLower(install_data_, ZORInsIO::Type::Directory, "", level_,
                 [&](const folder_listing::Entry& folder) {
                   try {
                     ZORInsIO::Delete(folder.path);
                   } catch (const std::exception& error) {
                     Fail(ReasonOf(error));
                   }
                 });
  }

  const Path& install_data_;
  const ZORInsVersion& level_;
  const std::optional<Path>& kept_files_;
  const Observer& observer_;
  bool failed_ = false;
};

}  // namespace

void Write(const Path& install_data, const ZORInsVersion& level, const Path& kept_files) {
  const std::string note = (install_data + kNoteFile).GetPath();
  const std::string text = level.GetText() + '\n' + kept_files.GetPath() + '\n';
  if (std::string failure; !ZORInsIO::ReplaceFile(note, text, 0644, &failure)) {
    throw ZORInsException{DescribeUnwrittenFile(note, failure)};
  }
}

std::optional<Unfinished> FindUnfinished(const Path& install_data) {
  const std::string note = (install_data + kNoteFile).GetPath();
  if (!ZORInsIO::GetTypeIfPresent(note)) {
    // A commit killed while it wrote the note had not begun.
    const std::string draft = (install_data + ZORInsIO::ReplacementName(kNoteFile)).GetPath();
    if (ZORInsIO::GetTypeIfPresent(draft)) ZORInsIO::DeleteFile(draft);
    return std::nullopt;
  }
  std::optional<std::string> text = ZORInsIO::ReadWholeFile(note);
  if (!text) throw ZORInsException{"Cannot read " + note, errno};
  const std::size_t end = text->find('\n');
  const std::string first = text->substr(0, end);
  auto level = ZORInsVersion::Parse(first);
  if (!level) throw ZORInsException{note + " names no level: " + first};
  Unfinished unfinished{.level = std::move(*level), .kept_files = std::nullopt};
  if (end != std::string::npos && end + 1 < text->size()) {
    std::string folder = text->substr(end + 1);
    if (folder.ends_with('\n')) folder.pop_back();
    if (!folder.empty()) unfinished.kept_files = Path{folder};
  }
  return unfinished;
}

bool Complete(const Path& install_data, const ZORInsVersion& level,
              const std::optional<Path>& kept_files, const Observer& observer) {
  return Completion{install_data, level, kept_files, observer}.Run();
}

std::vector<Path> ListFoldersOfKeptFiles(const Path& install_data) {
  const std::string list = (install_data + kKeptFoldersFile).GetPath();
  const std::optional<std::string> text = list_file::Read(list);
  if (!text) return {};
  std::vector<Path> folders;
  for (std::size_t start = 0; start < text->size();) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    if (end > start) folders.emplace_back(text->substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

}  // namespace commit_note
