// Read-only access to media.db, the file list of a media.
//
//   Features(featureid, name)
//   Files(featureid, dest, mode, size, time, hash, targetid, bundle, doNotCheck)
//   TargetDir(targetid, variable)
//   GivenModes(dest, target, shipped): in the records only, the mode that the media ships for a
//     file that was given another one, which Files holds.
//
// Neither column types nor indexes are promised: ids may be integers or texts, and targetid and
// doNotCheck may be NULL. A copy in memory may be changed, for the records.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class ZORInsSQLiteDB {
 public:
  // Closes the database held before, unless `path` is empty. Never creates a file.
  bool Open(const std::string& path);
  // Closes the database held before and opens a copy of `image`, the bytes of a database file, in
  // memory, where statements may change it.
  bool OpenCopy(std::string_view image);
  // The bytes of the database as it stands; nothing when they cannot be had.
  std::optional<std::string> Image() const;
  // Why the last Open or Prepare failed.
  std::string GetErrorMessage() const;

 private:
  friend class ZORInsSQLiteStatement;
  struct Closer {
    void operator()(sqlite3* handle) const;
  };

  std::unique_ptr<sqlite3, Closer> handle_;
};

// One query. Its database must outlive it.
class ZORInsSQLiteStatement {
 public:
  // Throws std::runtime_error when the SQLite library is too old.
  ZORInsSQLiteStatement();

  bool Prepare(const std::string& query, const ZORInsSQLiteDB& database);
  // Rewinds the query and gives its parameter `index`, counted from 1, a copy of `text`.
  void BindText(int index, std::string_view text);
  // Moves to the next row; false after the last. A damaged database throws std::runtime_error, so
  // that it never passes for a short list.
  bool Step();

  // Columns count from 0. Without a current row, and for NULL, they read as 0 or empty.
  int GetInt(int column) const;
  std::int64_t GetInt64(int column) const;
  std::string GetText(int column) const;
  bool IsNull(int column) const;
  // What SQL's typeof tells: a text; NULL or an integer.
  bool IsText(int column) const;
  bool IsIntegerOrNull(int column) const;
  bool IsInteger(int column) const;
  // NULL, an integer, or a text of decimal digits with an optional sign: what GetInt64 reads whole.
  bool IsWholeNumber(int column) const;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* handle) const;
  };

  std::unique_ptr<sqlite3_stmt, Finalizer> handle_;
  bool has_row_ = false;
};
