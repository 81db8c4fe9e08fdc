// Whether the running user may rely on what is at a path: that nobody else can have put it there or
// change it behind the installer's back.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace ZORInsIO {

// The variable with which an administrator lets root work on what other users own or may write:
// an installation that an unprivileged user made, for example.
inline constexpr char kAllowUntrustedSwitch[] = "ZORAdmInstAllowUntrustedFiles";

// Whether anyone but the entry's owner, root's group and the running user may write the entry with
// this status: by its mode, or by its access list (ACL), which `entry`, a descriptor open on it (of
// any kind, O_PATH as well), gives. Nothing when nobody may; otherwise a note for the sentence that
// says so, empty where the mode shows it, else what the access list lets whom. The list is read
// only where the mode's group class grants write: an entry of the list grants write only through
// its mask, which the mode shows there. A link's mode means nothing and gives nothing.
std::optional<std::string> WhyWritableByOthers(const struct stat& status, int entry);

// The same for an entry that is not open, whose status lstat gave: its access list is read by
// `path`, not following a link.
std::optional<std::string> WhyWritableByOthers(const struct stat& status, const std::string& path);

// Why the entry with this status, open at `entry`, may not be relied on: it belongs to another user
// than the running one (root's own entries are trusted by everyone), or others, or a group other
// than root's, may write it (WhyWritableByOthers). Empty when it may be relied on. A folder of
// root's with the sticky bit, as /tmp, is trusted: nobody can rename or remove what others put in
// it.
std::string WhyUntrusted(const struct stat& status, int entry);

// The same for an entry that is not open, whose status lstat gave at `path`.
std::string WhyUntrusted(const struct stat& status, const std::string& path);

// A folder's default access list passes to what is made in it, and the group bits of the mode that
// its maker gives become the new entry's mask: what root lets its own group write, the list would
// let its users and groups write as well. For root (unless the administrator's switch is on), where
// that is so for the entry just made at `made`, whose mode `mode` gives its group write, this
// removes the entry's access list, which leaves what the mode says. False, with errno, where the
// list stays.
bool DropInheritedWriters(int made, mode_t mode);

// The effective user of this process, and whether kAllowUntrustedSwitch is set: both read once,
// since every path that the file layer reaches asks for them, and the programs change neither.
uid_t RunningUser();
bool AllowsUntrusted();
// Says that the effective user or the switch may have changed since they were read: code that
// changes them (tests do) calls it.
void ForgetRunningUser();

// "the user NAME (UID)" for a message, or "the user UID" where the system knows no name.
std::string DescribeUser(uid_t user);

// For root only, and unless the administrator's switch is on: why `path`, a link on the way to it,
// what such a link leads to, or a folder above, may not be relied on, in a sentence that names the
// entry; empty otherwise.
// For a path that does not exist yet its nearest existing folder and those above are judged, so
// that root creates nothing where another user could swap it. Other users need no such check: they
// cannot gain by steering their own runs.
std::string WhyRootMayNotTrust(const std::string& path);

// As WhyRootMayNotTrust of `path` where that of the folder that holds it was found empty, for a
// walk that judges many folders of one tree: only the entry itself is left to judge then, unless it
// is a link or is missing, whose way is judged whole.
std::string WhyRootMayNotTrustBelowTrusted(const std::string& path);

// As WhyRootMayNotTrust, and for every entry below `path` as well, links not followed.
std::string WhyRootMayNotTrustTree(const std::string& path);

}  // namespace ZORInsIO
