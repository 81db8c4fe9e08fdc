// The files that a media's database lists for one feature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/sqlite.h"

class ZORInsMedia;

// Where `dest` holds the media's operating-system folder `token`, if that is near enough to its
// start to be the first folder.
std::optional<std::size_t> FindOSDirectory(const std::string& dest, const std::string& token);

struct FileRow {
  std::string dest;    // Relative to the target folder, and not to be trusted.
  std::string target;  // The variable that names the target folder.
  std::string hash;    // Names the content in the feature's archive.
  std::uint64_t size = 0;
  std::int64_t time = 0;
  unsigned permissions = 0;
  bool in_bundle = false;
  bool do_not_check = false;
};

// Gives the rows one by one, always in the same order, with the operating-system folder replaced
// where the media asks for that. A database that cannot be read throws FileActionError.
class FileList {
 public:
  // `reader` opens the messages. The database must outlive the list.
  FileList(const ZORInsMedia& media, const ZORInsSQLiteDB& database, const std::string& feature_id,
           std::string reader);

  std::optional<FileRow> Next();
  // Gives the rows again, from the first.
  void Rewind();

 private:
  [[noreturn]] void ThrowUnreadable() const;

  const ZORInsSQLiteDB& database_;
  std::string feature_id_;
  std::string reader_;
  std::string replaced_token_;  // Empty when nothing is replaced.
  ZORInsSQLiteStatement query_;
};
