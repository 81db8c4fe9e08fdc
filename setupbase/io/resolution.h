// The way to a path for a run that another user must not steer: every writer and remover of the
// file layer reaches its path through here.
//
// Running as root, a path is walked from "/" one name at a time, each folder opened without
// following a link and examined through its descriptor, so that nothing can change the way between
// the check and the use:
// - a link is followed only where it and the folder that holds it belong to root or the running
//   user and nobody else may write that folder (root's sticky folders count as closed: nobody else
//   can replace root's link there). This is the kernel's protected_symlinks rule, for every folder
//   and whatever that setting says;
// - a folder or file of another user is entered, taken over or changed only where the folder that
//   holds it is closed to all but root, the running user and that user: a service user's folder
//   that root made is fine, what a user put into a shared folder is not.
// A refusal throws ZORInsException with a sentence that names the entry, its owner and the switch
// that allows it. Other users, and root with kAllowUntrustedSwitch set, reach paths the ordinary
// way: the folder is AT_FDCWD and the name the whole path.
//
// Opened folders are kept for the rest of the process and used again, so that the files of one
// folder cost one walk. Whatever may move, remove or change a folder (the file layer's removals,
// renames and mode changes, a child process) calls ForgetOpenedFolders; the path of a kept folder
// is then checked to lead to it still before it is used again.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setupbase/io/file_descriptor.h"

namespace ZORInsIO {

// Whether this process walks its paths as above.
bool GuardsPaths();

// Says that folders may have moved, gone or changed their modes since they were opened.
void ForgetOpenedFolders();

// Kept folders hold a descriptor each; past this many the one used longest ago is let go.
inline constexpr std::size_t kMostKeptFolders = 128;

// A folder that the walk opened and examined.
struct OpenedFolder {
  FileDescriptor descriptor;
  struct stat status;
};

// The last name of a path and the folder that holds it, opened.
class Resolved {
 public:
  Resolved(std::shared_ptr<const OpenedFolder> folder, std::string name, std::string path)
      : folder_{std::move(folder)}, name_{std::move(name)}, path_{std::move(path)} {}
  // A walk that failed on the way, with the system's error number.
  Resolved(int error, std::string path) : path_{std::move(path)}, error_{error} {}

  // 0, or why no folder could be opened: a missing one, a file on the way. Then Folder() is no
  // descriptor, and callers fail with this in errno as the plain system call would.
  int Error() const { return error_; }
  // The descriptor for the *at calls.
  int Folder() const { return folder_ ? folder_->descriptor.Get() : error_ != 0 ? -1 : AT_FDCWD; }
  const char* Name() const { return name_.c_str(); }
  // The path as it was given, for messages.
  const std::string& Path() const { return path_; }
  // Whether anyone but root and the running user may write the folder, so that what stands at the
  // name may have been put there by them: a link, a file of theirs, or a hard link to a file of
  // root's elsewhere. Never for an unguarded run.
  bool InSharedFolder() const;
  // Why the entry with this status, found at the name, may not be taken over or changed in place,
  // nor written into where it is a named pipe of another user; empty when it may. Links are judged
  // by OpenEntry; once it followed one at the name, what the link led to is judged in the folder
  // that holds it, as where that is named directly.
  std::string WhyNotToChange(const struct stat& entry) const;
  // Noted by OpenEntry: the link at the name led to `entry`, or none was followed (nullptr).
  void NoteReached(const Resolved* entry) const;
  // What to pass beside Folder() for another entry of the same folder.
  std::string Beside(std::string_view name) const;
  // What to pass beside Folder() for the folder itself.
  std::string Itself() const { return Beside("."); }

 private:
  std::shared_ptr<const OpenedFolder> folder_;
  std::string name_;
  std::string path_;
  int error_ = 0;
  // Where OpenEntry's links led, when they were followed.
  mutable std::shared_ptr<const OpenedFolder> reached_folder_;
  mutable std::string reached_path_;
};

// The folder that holds `path`'s last name. A missing folder on the way is an Error(), or is made
// with mode 755 when `make_folders`. A path that ends in "/", ".." or "." has no last name of its
// own: EINVAL. Only a refusal of the rule throws.
Resolved ResolveParent(const std::string& path, bool make_folders = false);

// The folder `path`, opened by the walk; nothing for an unguarded run.
std::shared_ptr<const OpenedFolder> OpenFolder(const std::string& path);

// Makes the folder `path` and the missing ones above it, with mode 755 whatever the umask. True
// when `path` itself was made, false when a folder was there already. Throws when something else
// stands on the way or a folder cannot be made.
bool MakeFolders(const std::string& path);

// As openat(2) of the entry, following a link at the name only by the rule above: a guarded run
// throws for a link that the rule refuses, and an unguarded one fails with ELOOP for a link that
// neither root nor the running user made. Other failures are returned, with the reason in errno.
// `O_CLOEXEC` is added.
// A link of a process in /proc to what it holds open, as root's /dev/stdout leads to, may name a
// pipe or a deleted file that no path reaches. By its text it then leads nowhere, as a file that is
// judged by its way must; output that goes into what the process holds asks the kernel to follow
// it, once the rule has let the link be followed.
enum class ProcessLinks { kByText, kByKernel };
FileDescriptor OpenEntry(const Resolved& entry, int flags, mode_t mode = 0666,
                         ProcessLinks process_links = ProcessLinks::kByText);

// As FileDescriptor::Open of `path` for reading; a guarded run reaches it by the rule above, a link
// at its name included, so that another user's link cannot feed root a file that she may not read.
FileDescriptor OpenToRead(const std::string& path, int flags);

// As OpenEntry of `path`, for a file whose content root copies elsewhere: a copy's source, a file
// that a bundle packs. A guarded run also refuses a file with more than one name in a folder that
// another user owns or may change: she may have linked a file there that only root may read.
FileDescriptor OpenToCopy(const std::string& path, int flags);

// For a guarded run, throws the refusal unless root may run `program`, a path: it is reached by the
// rule above, a link at its name included, belongs to root or the running user, and nobody else
// may write it or change the way to it: every folder on the way, those of links and where they
// lead included, may be written by root and the running user alone (a sticky folder of theirs
// counts for their own entries in it). Otherwise another user could have root run a program of
// hers, with the installation's passwords in its environment. The same holds for the interpreter
// that a script names. A program that cannot be found is left to the start, which names the
// reason.
// The program is then started by its path: starting the checked descriptor instead would not hold
// for a script, which its interpreter opens again by a path, so it is the way that must not move.
// A script whose interpreter is a relative path is refused: the kernel finds it in the working
// folder. A bare name is looked up as execvp(3) does along `search_path` (the PATH that the program
// starts with; none when it is unset), less the empty and relative entries, which lead to the
// working folder; what it finds is judged. Returns the path to start: `program` itself, or for a
// guarded run the path found for a bare name, which must be started in its place.
std::string RequireTrustedProgram(const std::string& program,
                                  const std::optional<std::string>& search_path);

// For a guarded run, throws the refusal unless root may hand `program` the files and folders that
// the words of `arguments` name (FileWords, from the working folder that the program inherits):
// each is judged as the program itself is, its way included, wherever it lies. A program may read
// any of them as its code: a script, a makefile, an archive to unpack, a folder of hooks or
// modules. A file's "#!" interpreter is judged too, and a folder is refused also where others may
// write inside it, sticky or not. A folder is judged with what it holds, as run-parts or an
// interpreter reaches it: each entry, where its links lead, nested folders in turn; the folder of
// one of the installer's own programs, which run nothing from it, is judged alone. A path where
// nothing is yet has the folder that would hold it judged so, and the way to it. Words that name
// neither are left to the program.
void RequireTrustedArguments(const std::string& program, const std::vector<std::string>& arguments);

// For a guarded run, throws the refusal unless root may let the file `path` steer the run, as the
// answers to its questions do: as for a program, it belongs to root or the running user and nobody
// else may write it or change the way to it, so that what is read later by that path is what was
// judged. A path where no regular file is found is left to the reader, which names the reason.
void RequireTrustedInput(const std::string& path);

// As RequireTrustedInput, for a folder whose files the run reads by name as it needs them, such as
// the texts that it shows: the folder, each file in it and each folder that it holds in turn must
// be closed so, and nobody else may write one of those folders, sticky or not, as a file added
// there later would be read too. Where nothing is at `path`, the nearest folder that is there on
// the way must be closed so, and where a link there leads to nothing yet, the folder that would
// hold what it names.
void RequireTrustedInputs(const std::string& path);

// For a guarded run, throws the refusal unless the file with this status, which the writer has
// open at `path`, may receive a password as it stands: it belongs to root or the running user, and
// neither others nor root's group may read it. A writer judges what it opened, after any check by
// name, so that nobody can put another file in its place between the two.
void RequireFileForSecret(const struct stat& status, const std::string& path);

// Whether a content written with this mode for a new file is its owner's alone: a password's.
constexpr bool IsPrivateMode(mode_t new_file_mode) {
  return (new_file_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The sentence that a refusal throws.
[[noreturn]] void RefuseUntrusted(const std::string& path, const std::string& why);

}  // namespace ZORInsIO
