// A file that is written beside its final name and takes that name only once it is whole.
#pragma once

#include <string>

#include "platform/files/file.h"

namespace helpindexer {

// Until Commit succeeds, an earlier file of that name stays as it was. The new one takes over its
// mode and, where permitted, its owner.
class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();

  // False also when the earlier file is write-protected.
  [[nodiscard]] bool Open();
  VEKFile& file() { return file_; }
  [[nodiscard]] bool Commit();

 private:
  bool InheritOwnerAndMode();

  const std::string path_;
  const std::string temporary_;
  VEKFile file_;
};

}  // namespace helpindexer
