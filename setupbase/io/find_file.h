// The listing of one folder.
#pragma once

#include <memory>
#include <string>

#include "setupbase/io/file_system.h"

namespace ZORInsIO {

// A cursor over the entries whose type shares a bit with the mask, unsorted, without "." and "..":
//
//   for (FindFile entry{folder, kAnyType}; !entry.End(); entry.Next()) Use(entry.GetPath());
//
// A folder that is missing or cannot be read lists as empty; GetError tells the difference. An
// empty folder name throws, and so does an entry that is there but cannot be examined.
class FindFile {
 public:
  FindFile(const std::string& folder, BitMask<Type> mask);
  ~FindFile();
  FindFile(const FindFile&) = delete;
  FindFile& operator=(const FindFile&) = delete;

  bool End() const { return end_; }
  void Next();

  // The error number that ended the listing early; 0 when nothing went wrong.
  int GetError() const;

  // The current entry; valid only before the end.
  BitMask<Type> GetType() const { return type_; }
  bool IsFile() const { return type_.Has(Type::File); }
  bool IsDirectory() const { return type_.Has(Type::Directory); }
  std::string GetName() const { return name_; }
  // The folder as it was given, less doubled and trailing '/', then '/' and the name.
  std::string GetPath() const { return prefix_ + name_; }

  // True also when the folder cannot be opened or read.
  static bool IsDirectoryEmpty(const std::string& folder);

 private:
  class Stream;

  std::string prefix_;
  BitMask<Type> mask_;
  std::unique_ptr<Stream> stream_;
  bool end_ = false;
  BitMask<Type> type_;
  std::string name_;
};

}  // namespace ZORInsIO
