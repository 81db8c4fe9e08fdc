// Reading a file in one piece, and the two safe ways to give it a new content.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace ZORInsIO {

// Nothing, with the reason in errno, unless the file could be read to its end. A device is refused
// (EINVAL), since it may never end; a pipe that no one writes reads as empty, without waiting.
// Running as root, the file is reached as OpenToRead does: a link that the rule refuses throws.
// `failed_call`, when given, gets the call that failed.
std::optional<std::string> ReadWholeFile(const std::string& path,
                                         const char** failed_call = nullptr);

// Writes `content` beside `path`, syncs it and renames it into place, so that after a failure or a
// crash `path` holds its former content or the new one, whole. Use it for the installer's own
// files. Returns false with the reason in errno, leaving nothing behind.
//
// The folder must exist. A file that is replaced passes on its mode and, where permitted, its
// owner; a new one gets `new_file_mode` under the umask. A private `new_file_mode` (IsPrivateMode),
// a password's, makes the file the writer's and closes it to others, whatever it replaces. A link
// at `path` is replaced, never written through; a folder, device, pipe or socket there is refused
// (EISDIR, EINVAL), so that nobody can steer the write or make it wait. The temporary file is
// ".<name>.tmp": no search by prefix takes it for a record, and the next call clears away what a
// crash left. One writer at a time for each path.
//
// `failure`, when given, gets the call that failed, the path that it was made on and the system's
// words, for a message: "write /a/.b.tmp: No space left on device", say, or "fsync /a: ..." when
// the file is in place but its folder could not be synced, so that a crash may still take it.
[[nodiscard]] bool ReplaceFile(const std::string& path, std::string_view content,
                               mode_t new_file_mode = 0666, std::string* failure = nullptr);
// The name of the temporary file that ReplaceFile writes beside `path`.
std::string ReplacementName(const std::string& path);

// Writes `content` to `temporary`, then over `path`, read-only or not, which must be a regular
// file. Use it for the administrator's files: the inode stays, and with it owner, mode, labels and
// hard links; whoever may write the file may rewrite it, and it counts as modified now. A link at
// `path` is followed only when the running user or root made it; another user's link throws.
//
// A missing `path` is made with `new_file_mode`, under the umask: kPrivateMode for a content that
// holds a password. Such a content (a mode that gives group and others nothing) goes, for root,
// only into a file that RequireFileForSecret accepts, judged as it is opened; another throws.
//
// Returns false, with `path` untouched and nothing left behind, when `temporary` cannot be written
// or leaves no room for the copy. A write that fails all the same throws, naming `path`, and leaves
// `temporary`, which is then the only whole version. Both names must be in one folder.
// `failed_call`, when given, gets the call on `temporary` that failed.
[[nodiscard]] bool RewriteFileInPlace(const std::string& path, std::string_view content,
                                      const std::string& temporary,
                                      mode_t new_file_mode = DEFFILEMODE,
                                      const char** failed_call = nullptr);

// A rewrite that was killed or failed may have left only the start of the new content in `path`.
// Call this before reading a file in order to edit it, or the edit would make that loss final.
// A file that was changed since, and a `temporary` that is not this user's, are left alone. A
// password is finished only into a file that the rewrite would have given it.
void FinishInterruptedRewrite(const std::string& path, const std::string& temporary);

}  // namespace ZORInsIO
