// A file that is written beside its place and takes that place only when it is whole.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_owner.h"
#include "setupbase/io/resolution.h"

namespace ZORInsIO {

// Until Commit succeeds, whatever stands at the path is untouched; a program that is running from
// it is never disturbed. A link at the path is replaced, not followed. Failures are returned, with
// the reason in errno, but a folder on the way that root may not rely on throws (resolution.h),
// and a file that another user put there passes on neither owner nor mode.
class StagedFile {
 public:
  // One name serves a whole folder, so that the next file written there clears away what a kill
  // left behind.
  static constexpr std::string_view kSharedName = ".ZORInsStaged.tmp";

  // Who owns the file in its place: whoever owned the regular file that it replaces, as an
  // administrator's file that is edited keeps its owner, or the user who writes it, as what a media
  // delivers must not stay with whoever put a file at its name.
  enum class Owner { kFormer, kWriter };

  // Creates `temporary_name` in the folder of `path`, which must exist. A regular file at `path`
  // passes on its mode and, with `Owner::kFormer` and where permitted, its owner (set-id bits only
  // with it); otherwise `new_file_mode` applies, under the umask and never writable by group or
  // others (SetMode gives any mode afterwards).
  explicit StagedFile(std::string path, mode_t new_file_mode = DEFFILEMODE,
                      std::string_view temporary_name = kSharedName, Owner owner = Owner::kFormer);
  // As above, but the file has no name until Commit links it into place, so that a kill leaves
  // nothing behind and files in one folder can be written side by side. Fails, with errno
  // EOPNOTSUPP or EISDIR, where the folder's file system cannot hold unnamed files. Commit, which
  // still passes through the shared name to replace a file, must not run in two threads at once.
  struct Unnamed {};
  StagedFile(Unnamed, std::string path, mode_t new_file_mode, Owner owner = Owner::kFormer);
  // Removes the temporary file unless it was committed, and leaves errno alone.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Whether the temporary file could be created.
  explicit operator bool() const { return unnamed_ ? static_cast<bool>(file_) : staged_; }
  // The descriptor of the temporary file, for calls that write into it.
  int Get() const { return file_.Get(); }

  // `written`, when given, counts what reached the file, also when the write fails.
  [[nodiscard]] bool Write(std::string_view data, std::size_t* written = nullptr) const {
    return file_.WriteAll(data, written);
  }
  // Writes at `offset`; what lies before it and was never written is a hole.
  [[nodiscard]] bool WriteAt(std::string_view data, off_t offset) const {
    return file_.WriteAllAt(data, offset);
  }
  // Cuts or extends the file, with a hole, to `size` bytes.
  [[nodiscard]] bool SetSize(off_t size) const;
  // Call these after the last write, which would drop set-id bits and change the time; GiveTo
  // before SetMode, as a change of owner drops them too. GiveTo does nothing unless
  // GivesFilesAway().
  [[nodiscard]] bool GiveTo(const FileOwner& owner) const;
  [[nodiscard]] bool SetMode(mode_t permission_bits) const;
  [[nodiscard]] bool SetTime(std::int64_t seconds) const { return SetTime(seconds, seconds); }
  [[nodiscard]] bool SetTime(std::int64_t access, std::int64_t modification) const;

  // For an unnamed file the descriptor is closed only once the file is in place, so a failure that
  // the file system reports on closing comes too late to keep what was there.
  [[nodiscard]] bool Commit();
  // As Commit, and the content and the new name are on disk when it returns. When the folder
  // cannot be synced the file is in its place, but a crash may still take it: that fails too.
  [[nodiscard]] bool CommitAndSync();
  // The system call that the last failed commit met, for its message: "close", "link", "rename",
  // "fsync", or kFolderSync.
  const char* FailedCall() const { return failed_call_; }
  static constexpr char kFolderSync[] = "fsync of the folder";

 private:
  FileDescriptor CreateTemporary(mode_t mode) const;
  bool Link(const char* name) const;
  bool Rename() const;
  bool CommitUnnamed();
  // Notes the call for FailedCall, and gives false.
  bool Fails(const char* call);

  Resolved at_;
  std::string temporary_;
  FileDescriptor file_;
  bool staged_ = false;
  bool unnamed_ = false;
  bool replaces_ = false;
  const char* failed_call_ = "";
};

// Makes `path` a link that holds `text`. The link is made beside it, under `temporary_name`, and
// renamed onto it, so that a file or link at `path` is replaced in one step and never followed.
// False, with the reason in errno, when that fails; `path` is then as it was. Where
// GivesFilesAway(), the link is given to `owner` before it takes its place.
[[nodiscard]] bool PlaceLink(const std::string& text, const std::string& path,
                             std::string_view temporary_name = StagedFile::kSharedName,
                             const std::optional<FileOwner>& owner = std::nullopt);

}  // namespace ZORInsIO
