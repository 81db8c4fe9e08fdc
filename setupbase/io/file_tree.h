// Copying, deleting and pruning files and whole folder trees.
#pragma once

#include <string>

// Paths reach the system as given: a backslash is part of a name.
namespace ZORInsIO {

// Copies a file to the name `target`, or a folder's content into the folder `target`, following
// links and creating missing folders. Files keep their times. A new file takes the source's
// permissions under the umask, an existing one is overwritten in place and keeps its own; folder
// modes are not copied. The first failure throws, and what was copied until then stays.
void Copy(const std::string& source, const std::string& target);

// Removes a file, a link or a whole tree, never following a link. A missing path is fine; the first
// failure throws.
void Delete(const std::string& path);

// Removes every folder of the tree that holds no file or link, `folder` included, and returns
// whether `folder` is gone. When `folder` is itself a link, it is pruned inside and stays. Never
// throws.
bool RemoveEmptyDirectories(const std::string& folder);

}  // namespace ZORInsIO
