// Installing the files of one feature, and undoing that.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actions/files/target_folders.h"

class ZORInsAction;

// What the runs of one file action have done in this process, through any number of retries.
struct Delivery {
  enum class Outcome : std::uint8_t {
    kUntouched,           // Or written into the bundle, where nothing is undone.
    kCreated,             // Nothing of an earlier level was there.
    kReplaced,            // The earlier level's file is in its backup archive.
    kReplacedUnrecorded,  // A file that no record knows, in the archive of the newest level.
  };

  TargetFolders folders;
  bool over_installation = false;   // Whether earlier levels have files in the target.
  std::vector<Outcome> outcomes{};  // For the rows that were reached, in their order.
};

// Returns false, with the reason queued, when a file cannot be saved before it is replaced. Throws
// FileActionError for a file list that cannot be read or trusted, and other exceptions when a
// volume cannot be read or a file not written. An exit request ends it early, with true.
bool InstallFiles(ZORInsAction& action, Delivery& delivery);

// Deletes the files that `delivery` created and restores those it replaced, as far as it can.
// Returns false when it had to log a failure; throws FileActionError as InstallFiles does.
bool RollBackFiles(const ZORInsAction& action, Delivery& delivery);

// Forgets what InstallFiles has learnt about the target, which may be another one next time.
void ForgetTarget();

// The folders that the runs of an installation into `target`, an unfinished one included, listed
// before they made them, the deepest first; none when the lists cannot be read.
std::vector<std::string> ListMadeFolders(const ZORInsIO::Path& target);
