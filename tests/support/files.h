// Scratch folders and whole-file access for tests, independent of the code under test.
#pragma once

#include <string>
#include <string_view>

namespace test {

// A new, empty folder that is removed with all it holds when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + '/' + std::string{name}; }

 private:
  std::string path_;
};

// Creates the missing parent folders too. Both functions throw on failure.
void WriteFile(const std::string& path, std::string_view content);
std::string ReadFile(const std::string& path);

}  // namespace test
