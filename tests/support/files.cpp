#include "tests/support/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace test {
namespace {

// Tests take rights away from folders; an ordinary user needs them back to remove the tree.
void GrantOwnerAccess(const fs::path& folder) {
  std::error_code ignored;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (const auto& entry : fs::directory_iterator{folder, ignored}) {
    if (fs::is_directory(entry.symlink_status(ignored))) GrantOwnerAccess(entry.path());
  }
}

}  // namespace

TempDir::TempDir() : path_{fs::temp_directory_path() / "pellum-test-XXXXXX"} {
  if (mkdtemp(path_.data()) == nullptr) throw std::runtime_error{"Cannot create " + path_};
}

TempDir::~TempDir() {
  GrantOwnerAccess(path_);
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, std::string_view content) {
  fs::create_directories(fs::absolute(path).parent_path());
  std::ofstream file{path, std::ios::binary};
  file << content;
  file.close();
  if (!file) throw std::runtime_error{"Cannot write " + path};
}

std::string ReadFile(const std::string& path) {
  std::ifstream file{path, std::ios::binary};
  if (!file) throw std::runtime_error{"Cannot read " + path};
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace test
