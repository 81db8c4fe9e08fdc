#include "engine/actions/files/file_list.h"

#include <stdexcept>
#include <utility>

#include "engine/actions/files/errors.h"
#include "engine/actions/files/file_action.h"
#include "engine/media/description/media.h"
#include "setupbase/io/environment.h"
#include "setupbase/io/file_system.h"

namespace {

// Leaves room for a leading "/" or "./".
constexpr std::size_t kLastTokenPosition = 2;

// A column without a declared type matches an integer id only with an integer.
constexpr char kRowsOfFeature[] =
    "SELECT dest, ifnull(TargetDir.variable, 'TARGET_PATH'), hash, size, time, mode, bundle,"
    " doNotCheck FROM Files LEFT JOIN TargetDir ON Files.targetid = TargetDir.targetid"
    " WHERE featureid IN (?1, CASE ?1 WHEN CAST(CAST(?1 AS INTEGER) AS TEXT)"
    " THEN CAST(?1 AS INTEGER) END)";
enum Column { kDest, kTarget, kHash, kSize, kTime, kMode, kBundle, kDoNotCheck };

constexpr char kIndexOnFeature[] =
    "SELECT 1 FROM pragma_index_list('Files') AS list, pragma_index_info(list.name) AS info"
    " WHERE info.seqno = 0 AND info.name = 'featureid' COLLATE NOCASE";
// Whether an earlier list of this database made the indexed copy.
constexpr char kIndexedCopy[] =
    "SELECT 1 FROM temp.sqlite_master WHERE type = 'index' AND name = 'FilesByFeature'";

// A temporary table hides the file's table of the same name for as long as the database is open.
constexpr const char* kMakeIndexedCopy[] = {
    "CREATE TEMP TABLE Files AS SELECT * FROM main.Files",
    "CREATE INDEX temp.FilesByFeature ON Files (featureid)"};

// Without an index, the query of each feature would read the rows of all. The file is read-only, so
// the index goes onto a copy. A failure here is left to the query itself to report.
void IndexByFeature(const ZORInsSQLiteDB& database) {
  ZORInsSQLiteStatement statement;
  try {
    if (!statement.Prepare(kIndexedCopy, database) || statement.Step()) return;
    if (!statement.Prepare(kIndexOnFeature, database) || statement.Step()) return;
    for (const char* command : kMakeIndexedCopy) {
      if (!statement.Prepare(command, database)) return;
      statement.Step();
    }
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

std::optional<std::size_t> FindOSDirectory(const std::string& dest, const std::string& token) {
  const std::size_t position = dest.find(token);
  if (position > kLastTokenPosition) return std::nullopt;
  return position;
}

void ZORInsActionFile::ReplaceOSDirectory(std::string& dest, const std::string& token) {
  if (token.empty()) return;
  const std::optional<std::size_t> position = FindOSDirectory(dest, token);
  if (!position) return;
  const std::string local_folder = ZORInsEnv::GetEnv("ZOR_OS");
  if (!local_folder.empty()) dest.replace(*position, token.size(), local_folder);
}

FileList::FileList(const ZORInsMedia& media, const ZORInsSQLiteDB& database,
                   const std::string& feature_id, std::string reader)
    : database_{database},
      feature_id_{feature_id},
      reader_{std::move(reader)},
      replaced_token_{media.IsLocalOSFileTree() ? media.GetOsds() : ""} {
  IndexByFeature(database);
  if (!query_.Prepare(kRowsOfFeature, database)) ThrowUnreadable();
  Rewind();
}

void FileList::Rewind() { query_.BindText(1, feature_id_); }

std::optional<FileRow> FileList::Next() {
  try {
    if (!query_.Step()) return std::nullopt;
  } catch (const std::runtime_error&) {
    ThrowUnreadable();
  }
  FileRow row{.dest = query_.GetText(kDest),
              .target = query_.GetText(kTarget),
              .hash = query_.GetText(kHash),
              .size = static_cast<std::uint64_t>(query_.GetInt64(kSize)),
              .time = query_.GetInt64(kTime),
              .permissions = ZORInsIO::ToPermissionBits(query_.GetInt(kMode)),
              .in_bundle = query_.GetInt(kBundle) == 1,
              .do_not_check = !query_.IsNull(kDoNotCheck)};
  ZORInsActionFile::ReplaceOSDirectory(row.dest, replaced_token_);
  return row;
}

void FileList::ThrowUnreadable() const {
  throw FileActionError{reader_ +
                        ": Failed to prepare SQLite statement: " + database_.GetErrorMessage()};
}
