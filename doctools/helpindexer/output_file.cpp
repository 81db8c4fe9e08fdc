#include "doctools/helpindexer/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace helpindexer {

OutputFile::OutputFile(std::string path) : path_(std::move(path)), temporary_(path_ + ".tmp") {}

OutputFile::~OutputFile() { unlink(temporary_.c_str()); }

bool OutputFile::Open() {
  if (_VEKFileAccess(path_, W_OK) != 0 && errno != ENOENT) return false;
  // The name is predictable: never write through whatever was left or put there.
  unlink(temporary_.c_str());
  return Succeeded(VEKFOpen(temporary_, "wbx", file_)) && InheritOwnerAndMode();
}

bool OutputFile::Commit() {
  return fsync(file_.descriptor()) == 0 && Succeeded(VEKFClose(file_)) &&
         std::rename(temporary_.c_str(), path_.c_str()) == 0;
}

bool OutputFile::InheritOwnerAndMode() {
  VEKFileInfo earlier;
  if (VEKGetFileInfo(path_, earlier) != 0) return true;
  if (fchown(file_.descriptor(), earlier.owner, earlier.group) != 0 && errno != EPERM) return false;
  return fchmod(file_.descriptor(), earlier.mode & ACCESSPERMS) == 0;
}

}  // namespace helpindexer
