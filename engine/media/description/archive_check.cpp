#include "engine/media/description/archive_check.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/sqlite.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "platform/jobs/job_scheduler.h"
#include "platform/zip/archive.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/sha256.h"

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 16;

constexpr char kRows[] = "SELECT featureid, dest, hash, size FROM Files";
enum RowColumn { kFeature, kDest, kHash, kSize };

struct Row {
  std::string dest;
  std::string hash;
  std::int64_t size = 0;
};

struct StoredEntry {
  std::uint64_t size = 0;
  std::string digest;  // Empty when the entry could not be read whole.
};

// One feature's archive as one pass over it found it.
struct Archive {
  std::string shown;  // As the findings name it, from the first volume's folder.
  std::string path;   // Empty when no volume holds it.
  std::vector<Row> rows;
  std::map<std::string, StoredEntry, std::less<>> entries;
  std::string failure;  // Why it could not be read, when it could not.
};

// Hashes a run of an archive's entries through a reader of its own.
class HashJob : public ZORSysJob {
 public:
  HashJob(const std::string& path, std::vector<std::pair<std::string, StoredEntry*>> entries)
      : path_{path}, entries_{std::move(entries)} {}

  void Run() override {
    VEKSysZipFile zip;
    if (Failed(zip.OpenZip(path_, ZipMode::kReadVolume))) return;
    std::vector<char> buffer(kReadSize);
    for (auto& [name, stored] : entries_) {
      if (Failed(zip.OpenFileInZip(name))) continue;
      ZORInsHash::SHA256 digest;
      std::size_t count = 0;
      HRESULT result = kOk;
      do {
        result = zip.ReadBufferInZip(buffer.data(), buffer.size(), &count);
        digest.Add(buffer.data(), count);
      } while (Succeeded(result) && count != 0);
      if (Succeeded(result)) stored->digest = digest.GetHash();
    }
  }

 private:
  std::string path_;
  std::vector<std::pair<std::string, StoredEntry*>> entries_;
};

// Lists the entries of `archive` and has them hashed, each once, in runs of about equal size for
// the processors to share.
void SubmitHashes(Archive& archive, const std::function<void(std::unique_ptr<ZORSysJob>)>& submit) {
  // A pipe or a device is never opened.
  if (std::error_code error; !std::filesystem::is_regular_file(archive.path, error)) {
    archive.failure = "is no file";
    return;
  }
  VEKSysZipFile zip;
  std::vector<ZipEntry> entries;
  if (Failed(zip.OpenZip(archive.path, ZipMode::kReadVolume)) || Failed(zip.BrowseZip(&entries))) {
    archive.failure = "cannot be read as a zip archive";
    return;
  }
  // The whole list is taken before a job runs: none may see it grow.
  std::uint64_t total = 0;
  for (const ZipEntry& entry : entries) {
    archive.entries[entry.name].size = entry.size;
    total += entry.size;
  }
  const std::uint64_t share =
      std::max<std::uint64_t>(total / std::max(1U, std::thread::hardware_concurrency()), 1);
  std::vector<std::pair<std::string, StoredEntry*>> run;
  std::uint64_t run_size = 0;
  for (const ZipEntry& entry : entries) {
    if (entry.kind != ZipEntryKind::kFile) continue;
    run.emplace_back(entry.name, &archive.entries.find(entry.name)->second);
    run_size += entry.size;
    if (run_size >= share) {
      submit(std::make_unique<HashJob>(archive.path, std::move(run)));
      run.clear();
      run_size = 0;
    }
  }
  if (!run.empty()) submit(std::make_unique<HashJob>(archive.path, std::move(run)));
}

// Where the archive of `feature` lies: on the first volume that holds it.
std::string FindArchive(const std::filesystem::path& first, std::size_t volumes,
                        const std::string& relative) {
  for (std::size_t volume = 1; volume <= volumes; ++volume) {
    const std::filesystem::path folder =
        volume == 1 ? first : first.parent_path() / std::to_string(volume);
    const std::string path = (folder / relative).string();
    if (ZORInsIO::Exists(path)) return path;
  }
  return {};
}

void ReadAll(std::map<std::string, Archive>& archives) {
  const std::unique_ptr<ZORSysJobScheduler> threads = ZORSysJobScheduler::CreateScheduler();
  const auto submit = [&](std::unique_ptr<ZORSysJob> job) {
    if (threads) {
      threads->Submit(std::move(job));
    } else {
      job->Run();
    }
  };
  for (auto& [feature, archive] : archives) {
    if (!archive.path.empty()) SubmitHashes(archive, submit);
  }
  if (threads) threads->WaitForIdle();
}

void Compare(const std::string& feature, const Archive& archive,
             std::vector<std::string>& differences) {
  const std::string of = " of " + feature + ": ";
  if (archive.path.empty() && archive.rows.empty()) return;
  if (archive.path.empty() || !archive.failure.empty()) {
    differences.push_back(
        "media.db lists " + std::to_string(archive.rows.size()) + " files of " + feature +
        ", whose archive " + archive.shown + " " +
        (archive.path.empty() ? "lies on no volume of the media" : archive.failure));
    return;
  }
  std::set<std::string, std::less<>> named;
  for (const Row& row : archive.rows) {
    named.insert(row.hash);
    const auto entry = archive.entries.find(row.hash);
    const std::string file = "\"" + row.dest + "\"" + of;
    if (entry == archive.entries.end()) {
      differences.push_back(file + archive.shown + " holds no entry " + row.hash);
    } else if (static_cast<std::uint64_t>(row.size) != entry->second.size) {
      differences.push_back(file + "media.db gives the size " + std::to_string(row.size) +
                            ", its entry in " + archive.shown + " holds " +
                            std::to_string(entry->second.size) + " bytes");
    }
  }
  for (const auto& [name, entry] : archive.entries) {
    const std::string where = "the entry " + name + " of " + archive.shown;
    if (entry.digest.empty()) {
      differences.push_back(where + " cannot be read: it is damaged or no file");
    } else if (entry.digest != name) {
      differences.push_back(where + " holds content whose SHA-256 is " + entry.digest);
    }
    if (!named.contains(name)) differences.push_back(where + " is named by no row of media.db");
  }
}

}  // namespace

std::vector<MediaFinding> CheckMediaArchives(
    const std::string& folder, std::size_t volumes,
    const std::map<std::string, std::string, std::less<>>& features_by_id) {
  std::vector<MediaFinding> findings;
  const auto add = [&](std::string text) {
    findings.push_back({.file = kMediaDBFile, .line = 0, .text = std::move(text)});
  };
  const std::string path = (std::filesystem::path{folder} / kMediaDBFile).string();
  ZORInsMedia media;
  try {
    if (!media.SetMediaDB(path)) {
      add("cannot be opened: " + media.GetMediaDB().GetErrorMessage());
      return findings;
    }
    media.CheckFileList();
  } catch (const std::exception& error) {
    add(std::string{"the installer refuses the media: "} + error.what());
    return findings;
  }
  // An archive of a feature without files holds no entry that a row names.
  std::map<std::string, Archive> archives;  // By feature.
  for (const auto& [id, feature] : features_by_id) archives[feature];
  ZORInsSQLiteStatement rows;
  if (!rows.Prepare(kRows, media.GetMediaDB())) {
    add("cannot be read: " + media.GetMediaDB().GetErrorMessage());
    return findings;
  }
  while (rows.Step()) {
    // The check of the descriptions names a row of a feature that meta.TOCxml lacks.
    const auto feature = features_by_id.find(rows.GetText(kFeature));
    if (feature == features_by_id.end()) continue;
    Archive& archive = archives[feature->second];
    archive.rows.push_back(
        {.dest = rows.GetText(kDest), .hash = rows.GetText(kHash), .size = rows.GetInt64(kSize)});
  }
  for (auto& [feature, archive] : archives) {
    std::string name = feature;
    std::ranges::replace(name, '\\', '/');
    archive.shown = std::string{kArchivesFolder} + "/" + name + kArchiveExtension;
    archive.path = FindArchive(folder, volumes, archive.shown);
  }
  ReadAll(archives);
  std::vector<std::string> differences;
  for (const auto& [feature, archive] : archives) Compare(feature, archive, differences);
  for (std::string& text : differences) add(std::move(text));
  return findings;
}
