// Whether the running user may rely on what is at a path: that nobody else can have put it there or
// change it behind the installer's back.
#pragma once

#include <sys/stat.h>

#include <string>

namespace ZORInsIO {

// The variable with which an administrator lets root work on what other users own or may write:
// an installation that an unprivileged user made, for example.
inline constexpr char kAllowUntrustedSwitch[] = "ZORAdmInstAllowUntrustedFiles";

// The effective user of this process, and whether kAllowUntrustedSwitch is set: both read once,
// since every path that the file layer reaches asks for them, and the programs change neither.
uid_t RunningUser();
bool AllowsUntrusted();
// Says that the effective user or the switch may have changed since they were read: code that
// changes them (tests do) calls it.
void ForgetRunningUser();

// Why an entry with this status may not be relied on: it belongs to another user than the running
// one (root's own entries are trusted by everyone), or others, or a group other than root's, may
// write it. Empty when it may be relied on. A folder of root's with the sticky bit, as /tmp, is
// trusted: nobody can rename or remove what others put in it.
std::string WhyUntrusted(const struct stat& status);

// "the user NAME (UID)" for a message, or "the user UID" where the system knows no name.
std::string DescribeUser(uid_t user);

// For root only, and unless the administrator's switch is on: why `path`, a link on the way to it,
// what such a link leads to, or a folder above, may not be relied on, in a sentence that names the
// entry; empty otherwise.
// For a path that does not exist yet its nearest existing folder and those above are judged, so
// that root creates nothing where another user could swap it. Other users need no such check: they
// cannot gain by steering their own runs.
std::string WhyRootMayNotTrust(const std::string& path);

// As WhyRootMayNotTrust, and for every entry below `path` as well, links not followed.
std::string WhyRootMayNotTrustTree(const std::string& path);

}  // namespace ZORInsIO
