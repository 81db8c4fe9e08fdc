// Copying, deleting and pruning files and whole folder trees.
#pragma once

#include <functional>
#include <string>

// Paths reach the system as given: a backslash is part of a name.
namespace ZORInsIO {

class FindFile;

// Copies a file to the name `target`, or a folder's content into the folder `target`, following
// links and creating missing folders. Files keep their times. A new file takes the source's
// permissions under the umask, an existing one is overwritten in place and keeps its own; folder
// modes are not copied. The first failure throws, and what was copied until then stays.
void Copy(const std::string& source, const std::string& target);

// One folder of a tree that is being copied, for callers that act between the files. Links are
// followed, so it watches for copies that would never end.
class FolderCopy {
 public:
  // Gets an entry and the path of its copy; returns whether to go on.
  using Visitor = std::function<bool(const FindFile& entry, const std::string& copy)>;

  // Throws for a source that cannot be listed, that holds its own copy, or that holds one of the
  // folders through which it was reached. `parent` is the nearest of those.
  FolderCopy(std::string source, std::string target, const FolderCopy* parent = nullptr);

  const std::string& target() const { return target_; }
  // False when the visitor stopped it. A listing that breaks off throws.
  bool ForEachEntry(const Visitor& visit) const;

 private:
  std::string source_;
  std::string target_;
  std::string location_;
  const FolderCopy* parent_;
};

// Removes a file, a link or a whole tree, never following a link. A missing path is fine; the first
// failure throws.
void Delete(const std::string& path);

// Removes every folder of the tree that holds no file or link, `folder` included, and returns
// whether `folder` is gone. When `folder` is itself a link, it is pruned inside and stays. Never
// throws.
bool RemoveEmptyDirectories(const std::string& folder);

}  // namespace ZORInsIO
