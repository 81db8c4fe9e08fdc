// Decides, by the rules of a marker file, whether and how a file goes into a bundle.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bundles/marker/file_flags.h"
#include "system/result.h"

class VEKUnicodeString;
class ZORSysPath;
struct FileFilterParam;

// The rules of one folder.
class ZORSysBundleFileFilterEntry {
 public:
  explicit ZORSysBundleFileFilterEntry(const FileFilterParam& param);

  // Splits at spaces. The character after a space always belongs to the next item, so two spaces
  // leave one in front of it; existing marker files are read that way.
  static std::vector<std::string> ParseCharList(std::string_view text);

  const std::string& relative_path() const { return relative_path_; }

  // Adds the flags of a file with this extension, or answers kBundleFileExcluded.
  HRESULT Apply(std::string_view extension, unsigned& flags) const;

 private:
  std::string relative_path_;
  std::vector<std::string> secable_;
  std::vector<std::string> excluded_;
  std::vector<std::string> included_;
};

// Never changes once made, so any thread may ask it.
class ZORSysBundleFileFilter {
 public:
  // With a `root`, a file takes the filter of its folder relative to it. Without, a relative path
  // takes the filter of its own folder, and an absolute one the longest that occurs in its text.
  ZORSysBundleFileFilter(HRESULT& rc, const ZORSysPath& marker, const ZORSysPath* root);
  ZORSysBundleFileFilter(HRESULT& rc, const VEKUnicodeString& marker, const VEKUnicodeString* root);

  // Adds BundleFileFlag bits to `flags`. kBundleFileExcluded also when no filter covers the file;
  // kFail when the marker file could not be read.
  HRESULT GetFileFlags(unsigned& flags, const ZORSysPath& path) const;
  HRESULT GetFileFlags(unsigned& flags, const VEKUnicodeString& path) const;

 private:
  HRESULT CreateFilter(const ZORSysPath& marker, const ZORSysPath* root);
  void InsertEntry(ZORSysBundleFileFilterEntry entry);
  const ZORSysBundleFileFilterEntry* FindUnderRoot(const std::string& path, unsigned& flags) const;
  const ZORSysBundleFileFilterEntry* FindWithoutRoot(const std::string& path,
                                                     unsigned& flags) const;
  const ZORSysBundleFileFilterEntry* FindByFolder(const std::string& folder) const;
  const ZORSysBundleFileFilterEntry* FindLongestIn(const std::string& path) const;

  bool loaded_ = false;
  std::string root_;  // Absolute, or empty for none.
  std::vector<ZORSysBundleFileFilterEntry> entries_;
  std::unordered_map<std::string, std::size_t> position_by_folder_;
};

// Whether the file lies directly in a folder named "bin", which makes it a library.
bool IsInBinFolder(std::string_view path);
