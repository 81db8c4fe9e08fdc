// For readers that take a path: the fuzzer's input as a file in a private folder of the process.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fuzz {

class InputFile {
 public:
  // The file is `name` in `subfolder`, when one is given, of the private folder.
  explicit InputFile(const char* name, const std::string& subfolder = {}) {
    std::string root = "/tmp/pellum-fuzz-XXXXXX";
    if (!mkdtemp(root.data())) throw std::runtime_error{"no private folder"};
    root_ = root;
    folder_ = subfolder.empty() ? root : root + '/' + subfolder;
    if (folder_ != root_ && mkdir(folder_.c_str(), S_IRWXU) != 0) {
      throw std::runtime_error{"no private folder"};
    }
    path_ = folder_ + '/' + name;
  }
  ~InputFile() {
    unlink(path_.c_str());
    rmdir(folder_.c_str());
    rmdir(root_.c_str());
  }

  // The private folder.
  const std::string& Root() const { return root_; }

  // Replaces the file's content by `data`, and returns its path.
  const std::string& Write(const std::uint8_t* data, std::size_t size) const {
    std::ofstream{path_, std::ios::binary | std::ios::trunc}.write(
        reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path_;
  }

 private:
  std::string root_;
  std::string folder_;
  std::string path_;
};

}  // namespace fuzz
