// Who owns a file: the user and the group that a saved copy gives back.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include "setupbase/io/trust.h"

namespace ZORInsIO {

struct FileOwner {
  uid_t user = 0;
  gid_t group = 0;

  bool operator==(const FileOwner&) const = default;
};

// Only root gives what it writes to another user; anyone else's files stay its own.
inline bool GivesFilesAway() { return RunningUser() == 0; }

}  // namespace ZORInsIO
