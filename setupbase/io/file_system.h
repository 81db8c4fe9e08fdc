// Queries and operations on a single path.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "setupbase/io/bit_mask.h"

// Paths reach the system as given and links are followed, unless a function says otherwise.
// Failures throw the exceptions of exception.h.
namespace ZORInsIO {

// Every entry is a Directory or a File. A link is a Link as well as the kind of its target; pipes,
// devices and dangling links are files.
enum class Type : std::uint32_t { Directory = 1, File = 2, Link = 4 };

inline constexpr BitMask<Type> kAnyType{Type::Directory, Type::File};

// Whole seconds since the epoch.
struct FileTime {
  FileTime(long access, long modification, long change)
      : accessTime{access}, modificationTime{modification}, changeTime{change} {}

  long accessTime;
  long modificationTime;
  long changeTime;
};

// False for a dangling link. Never throws.
bool Exists(const std::string& path);

// Nothing for a folder or a regular file, which the file layer may open; otherwise what the entry
// is, for a message: "a named pipe", "a device", "a socket".
const char* DescribeSpecialKind(mode_t mode);

// These three throw for a missing path: ask Exists first.
BitMask<Type> GetType(const std::string& path);
bool IsFile(const std::string& path);
bool IsDirectory(const std::string& path);
// Where `path` is once every link on the way is resolved; `path` itself when it cannot be.
std::string ResolveLinks(const std::string& path);

// As GetType, but nothing when there is no such entry. Unlike Exists it sees a dangling link, and
// it throws when it cannot tell.
std::optional<BitMask<Type>> GetTypeIfPresent(const std::string& path);

std::int64_t GetFileSize(const std::string& path);

FileTime GetTime(const std::string& path);
void SetTime(const std::string& path, long access_time, long modification_time);

// Gives the file at `path` these permission bits. Running as root, it is reached and judged by the
// rule of resolution.h before anything changes, and the refusal thrown.
void SetPermissionBits(const std::string& path, mode_t bits);
// The media stores modes as the octal digits read in decimal: 755, not 0755, means rwxr-xr-x.
void Chmod(const std::string& path, int mode);
// The system's permission bits for a mode in that notation: 0755 for 755.
unsigned ToPermissionBits(int mode);
// Whether `mode` is one in that notation: at most four digits, none above 7.
bool IsMode(std::int64_t mode);

// Takes or gives the owner's write permission, dropping the set-id and sticky bits on the way.
// Returns whether the mode changed: false too for a missing path.
bool SetReadOnly(const std::string& path, bool read_only);

// The bytes open to ordinary users at the normalised path or its nearest existing ancestor; 0 when
// there is none.
std::uint64_t GetFreeSpaceOnDisk(const std::string& path);

// Works within one file system only.
void Rename(const std::string& from, const std::string& to);

// Puts on disk which names the folder `path` holds, after entries were made, renamed or removed in
// it. Throws, naming the call, the folder and the system's words, when the folder cannot be opened
// or synced; a file system that cannot sync at all is no failure.
void SyncFolder(const std::string& path);

// Removes a file or a link, never the link's target. A device, a pipe or a socket at the path, as
// /dev/null, is the system's or a program's: it stays, and the failure names what it is.
void DeleteFile(const std::string& path);
// As DeleteFile, for what may be missing, such as what a killed run may have left. Never throws:
// true when nothing is left at the path.
bool DeleteIfPresent(const std::string& path);
// Removes the folder if it is empty, never a link's target; true when it is gone. Never throws.
bool DeleteFolderIfEmpty(const std::string& folder);

// The mode of each folder that the installer makes, whatever the umask.
inline constexpr mode_t kNewFolderMode = 0755;

// Creates the folder and its missing parents, with kNewFolderMode; an existing folder
// is fine and keeps its mode. True when the folder was made, false when it was there (or when a
// name that ends in a dot led to one that its parents' creation made).
// CreateDir normalises the text as Path does. CreateDirVerbatim is for names that were read from
// disk, where backslashes and quotes are ordinary characters.
bool CreateDir(const std::string& path);
bool CreateDirVerbatim(const std::string& path);

}  // namespace ZORInsIO
