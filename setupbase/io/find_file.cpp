#include "setupbase/io/find_file.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <string_view>

#include "setupbase/io/exception.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/path.h"

namespace ZORInsIO {

class FindFile::Stream {
 public:
  explicit Stream(const std::string& folder)
      : handle_{opendir(folder.c_str())}, error_{handle_ != nullptr ? 0 : errno} {}
  ~Stream() {
    if (handle_ != nullptr) closedir(handle_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  int error() const { return error_; }

  // Null at the end and after a failure.
  const char* NextName() {
    if (error_ != 0) return nullptr;
    errno = 0;
    if (const dirent* entry = readdir(handle_)) return entry->d_name;
    error_ = errno;
    return nullptr;
  }

 private:
  DIR* handle_;
  int error_;
};

FindFile::FindFile(const std::string& folder, BitMask<Type> mask)
    : prefix_{Path::TidySeparators(folder)}, mask_{mask} {
  if (Path{folder}.IsEmpty()) throw ZORInsException{"FindFirstFile - Path is empty"};
  if (!prefix_.ends_with(Path::SepC)) prefix_ += Path::SepC;
  stream_ = std::make_unique<Stream>(folder);
  Next();
}

FindFile::~FindFile() = default;

void FindFile::Next() {
  if (end_) return;
  while (const char* name = stream_->NextName()) {
    name_ = name;
    if (name_ == "." || name_ == "..") continue;
    // A running program may remove an entry between the reading of its name and this look at it.
    type_ = GetTypeIfPresent(GetPath()).value_or(BitMask<Type>{});
    if (type_.HasAny(mask_)) return;
  }
  end_ = true;
}

int FindFile::GetError() const { return stream_->error(); }

bool FindFile::IsDirectoryEmpty(const std::string& folder) {
  if (Path{folder}.IsEmpty()) throw ZORInsException{"FindFirstFile - Path is empty"};
  const FileDescriptor opened = FileDescriptor::Open(folder, O_RDONLY | O_DIRECTORY | O_NOCTTY);
  if (!opened) return true;
  // The first names tell: a small read spares the listing of a large folder.
  alignas(dirent64) char names[1024];
  for (;;) {
    const ssize_t size = getdents64(opened.Get(), names, sizeof names);
    if (size <= 0) return true;
    for (ssize_t offset = 0; offset < size;) {
      const auto* entry = reinterpret_cast<const dirent64*>(names + offset);
      const std::string_view name{entry->d_name};
      if (name != "." && name != "..") return false;
      offset += entry->d_reclen;
    }
  }
}

}  // namespace ZORInsIO
