// Copying, deleting and pruning files and whole folder trees.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Paths reach the system as given: a backslash is part of a name.
namespace ZORInsIO {

// What the caller of a tree copy hears while it runs.
class CopyWatch {
 public:
  virtual ~CopyWatch() = default;
  // Asked before each entry; false ends the copy there, and what was copied stays.
  virtual bool GoesOn() { return true; }
  // Called before a file is written at `copy`, and before a folder of the tree is made or entered
  // there (`is_folder`). Throwing stops the copy before it changes anything there; false leaves
  // the file at `copy` as it is, and the copy goes on (a folder is made or entered all the same).
  virtual bool Placing(const std::string& /*copy*/, bool /*is_folder*/) { return true; }
  // Whether a file that the copy replaces passes on its owner and group to the copy, where the
  // rules of the walk allow it (Resolved::WhyNotToChange). Otherwise, and for a new file, the copy
  // belongs to whoever writes it.
  virtual bool KeepsOwners() const { return false; }
  // A file was copied to `copy`.
  virtual void Copied(const std::string& copy, std::int64_t size);
  // Called for an entry of the tree that is no file, link or folder (`kind` says what it is),
  // which was never opened. This one refuses it: it throws.
  virtual void Skipped(const std::string& entry, const char* kind);
};

// Copies a regular file to the name `target`, or a folder's content into the folder `target`,
// following links in the source and creating missing folders with mode 755. Each file is written
// beside its place and then renamed onto it, so that a file or link found there is replaced, never
// written through, and a program that runs from it is not disturbed. The copy gets the source's
// permission bits and times and belongs to whoever writes it (but see CopyWatch::KeepsOwners),
// and the holes of a sparse source stay
// holes. Folder modes are not copied. Pipes, devices and sockets are never opened: as the source or
// at the target they throw, inside a tree they go to `watch`. The first failure throws, and what
// was copied until then stays. Returns false when `watch` stopped the copy. The walk is linear in
// the depth of the tree.
bool Copy(const std::string& source, const std::string& target, CopyWatch& watch);
void Copy(const std::string& source, const std::string& target);

// A pipe, a device or a socket, and what DescribeSpecialKind calls it.
struct SpecialEntry {
  std::string path;
  const char* kind;
};
// The first such entry at `path` or, with `inside`, in the tree of the folder at `path`; links are
// not followed. Nothing when there is none, or no entry at `path`. A folder that cannot be listed
// counts as empty, and an entry in it that cannot be examined throws.
std::optional<SpecialEntry> FindSpecialEntry(const std::string& path, bool inside);

// Removes a file, a link or a whole tree, never following a link. A missing path is fine; the first
// failure throws, and so does a path that holds a ".." component or ends with a "." one, or that
// ends with a '/' and is no folder.
void Delete(const std::string& path);

// Removes every folder of the tree that holds no file or link, `folder` included, and returns
// whether `folder` is gone. When `folder` is itself a link, it is pruned inside and stays. Never
// throws.
bool RemoveEmptyDirectories(const std::string& folder);

}  // namespace ZORInsIO
