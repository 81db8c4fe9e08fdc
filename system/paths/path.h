// A file-system path or an HTTP address, and the file operations on it.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "system/paths/directory.h"
#include "system/paths/errors.h"
#include "system/result.h"
#include "system/strings/unicode_string.h"

class VEKString;
class ZORSysDirectoryIterator;

// The text is UTF-8, as is every `const char*` given to it. One trailing '/' is cut; dots, doubled
// separators and letter case stay as given. The system receives the text in the process code page,
// or as UTF-8 where that code page cannot express it.
//
// Operations that take an `int* result` chain: they do nothing when it already holds a failure and
// otherwise store their own result in it. It may be null.
//
// Queries fill a cache, so one object serves one thread at a time. Copies are independent.
class ZORSysPath {
 public:
  enum Flags : unsigned {
    kInvalid = 0x01,
    kAbsolute = 0x02,
    kRelative = 0x04,
    kHttp = 0x20,
    kHttps = 0x40,
    kMarked = 0x80,  // Only the optional real-path service knows where it lies.
  };

  ZORSysPath() = default;
  explicit ZORSysPath(const char* text) { Set(text); }
  explicit ZORSysPath(const VEKUnicodeString& text) { Set(text); }
  explicit ZORSysPath(const VEKString& text) { Set(text); }

  // ASCII letters compare without regard to case. A text that cannot be set equals no path.
  bool operator==(const ZORSysPath& other) const;
  bool operator==(const char* text) const;
  bool operator==(const VEKUC2Bytes* text) const;
  bool operator==(const VEKUnicodeString& text) const;
  bool operator==(const VEKString& text) const;

  // A failure leaves the path invalid; so does a "VEKDLN://" text, although it answers kOk.
  // File paths above 1024 bytes answer kPathTooLong.
  HRESULT Set(const char* text);
  HRESULT Set(const VEKUC2Bytes* text);
  HRESULT Set(const VEKUnicodeString& text);
  HRESULT Set(const VEKString& text);

  HRESULT SetToHomeDirectory();
  HRESULT SetToDocumentDirectory();
  HRESULT SetToDesktopDirectory();
  HRESULT SetToTempDirectory();
  // Picks an unused name in `directory` (null: the temporary folder). Nothing is created.
  HRESULT SetToTempFileName(const VEKUnicodeString* prefix, const ZORSysPath* directory);
  HRESULT SetToTempFileName(const VEKString& prefix, const ZORSysPath* directory);

  // Adds a component of at most 1024 bytes. Here and below a failure leaves the path unchanged.
  HRESULT Append(const char* component);
  HRESULT Append(const VEKUC2Bytes* component);
  HRESULT Append(const VEKUnicodeString& component);
  HRESULT Append(const VEKString& component);
  HRESULT Append(const ZORSysPath& component);
  ZORSysPath& Add(const char* component, int* result = nullptr);
  ZORSysPath& Add(const VEKUnicodeString& component, int* result = nullptr);
  ZORSysPath& Add(const VEKString& component, int* result = nullptr);
  ZORSysPath& Add(const ZORSysPath& component, int* result = nullptr);

  // Lengthens the last component.
  HRESULT AppendSuffix(const char* suffix);
  HRESULT AppendSuffix(const VEKUnicodeString& suffix);
  HRESULT AppendSuffix(const VEKString& suffix);

  // Extensions may be given with or without their '.'.
  HRESULT AddExtension(const char* extension);
  HRESULT AddExtension(const VEKUC2Bytes* extension);
  ZORSysPath& RemExtension(int* result = nullptr);
  HRESULT RemExtension(const char* extension);
  HRESULT RemExtension(const VEKUnicodeString& extension);
  HRESULT RemExtension(const VEKString& extension);

  // Without a parent both give the result kFalse: an invalid parent, the whole path as the name.
  ZORSysPath GetParent(int* result = nullptr) const;
  ZORSysPath GetName(int* result = nullptr) const;

  // These three fail when the name has no extension; ".profile" has none.
  HRESULT GetExtension(VEKUnicodeString& extension) const;
  HRESULT GetExtension(VEKString& extension) const;
  HRESULT GetFileName(VEKUnicodeString& name) const;
  HRESULT GetFileName(VEKString& name) const;
  // "/a/b/x.tar.gz" gives "/a", "b", "x" and "gz".
  HRESULT Split(ZORSysPath& grandparent, VEKUnicodeString& parent_name, VEKUnicodeString& stem,
                VEKUnicodeString& extension) const;
  HRESULT Split(ZORSysPath& grandparent, VEKString& parent_name, VEKString& stem,
                VEKString& extension) const;

  HRESULT GetAsString(VEKUnicodeString& text) const;
  HRESULT GetAsString(VEKString& text) const;
  VEKUnicodeString ToString(int* result = nullptr) const;
  // Empty for an invalid path.
  const std::string& Utf8() const { return text_.utf8; }
  // The bytes to hand to a system call. For a listed entry they are those of the listing.
  std::string Native() const { return text_.Native(); }

  unsigned GetFlags() const { return flags_; }
  bool IsValid() const { return flags_ != kInvalid; }
  bool IsAbsolute() const { return flags_ == kAbsolute; }
  bool IsRelative() const { return flags_ == kRelative; }
  bool IsAddress() const { return flags_ == kHttp || flags_ == kHttps; }

  // These follow links, and answer from the last successful query unless `refresh` is set.
  bool Exists(bool refresh = false) const;
  bool IsFile(bool refresh = false) const;
  bool IsDirectory(bool refresh = false) const;
  HRESULT Stat(struct stat& record, bool refresh = false) const;
  HRESULT GetTimes(std::time_t& modified, std::time_t& accessed) const;

  bool CanRead() const;
  bool CanWrite() const;
  // True when the path is marked and could be resolved.
  bool GetRealPath(VEKUnicodeString& real_path) const;
  bool GetRealPath(VEKString& real_path) const;

  HRESULT SetTimes(std::time_t modified, std::time_t accessed) const;
  HRESULT Chmod(mode_t mode) const;
  // Creates the missing parents too. An existing folder is a success.
  HRESULT MakeDir() const;
  // Links are removed, never followed. A folder loses its files even without `recursive`, but then
  // its sub-folders stay and make the call fail. A missing path answers kFail.
  HRESULT Remove(bool recursive = false) const;
  HRESULT Move(const ZORSysPath& target) const;

  // See directory_iterator.h for the loop and the results.
  ZORSysDirectoryIterator Begin(int* result = nullptr) const;
  ZORSysDirectoryIterator Begin(const VEKUnicodeString& pattern, ZORSysPatternOptions options,
                                int* result = nullptr) const;
  ZORSysDirectoryIterator Begin(const VEKString& pattern, ZORSysPatternOptions options,
                                int* result = nullptr) const;
  ZORSysDirectoryIterator Begin(const char* pattern, ZORSysPatternOptions options,
                                int* result = nullptr) const;
  HRESULT GetDirectoryIterator(ZORSysDirectoryIterator& iterator) const;
  ZORSysDirectoryIterator End() const;

  // Writes the label and the text to the trace "ZORSysPath".
  void Trace(const char* label) const;

 private:
  friend class ZORSysDirectoryIterator;

  struct Text {
    Text() = default;
    explicit Text(std::string_view text) : utf8{text} {}
    explicit Text(const VEKUnicodeString& text);
    static Text FromNative(std::string_view bytes);

    std::string Native() const;
    void Append(const Text& tail);

    std::string utf8;
    // Overrides the conversion of `utf8` unless empty: names from the system need not survive it.
    std::string exact_bytes;
  };

  ZORSysPath(Text text, Flags flags) : text_{std::move(text)}, flags_{flags} {}

  HRESULT SetText(Text text);
  HRESULT Invalidate(HRESULT result);
  HRESULT AppendComponent(Text component);
  HRESULT AppendToName(const Text& suffix);
  HRESULT Extend(const Text& tail);
  HRESULT CutExtension(std::size_t dot);
  HRESULT SplitLast(ZORSysPath& parent, ZORSysPath& name) const;
  HRESULT Locate(std::string& native) const;
  template <typename Call>
  HRESULT Change(Call call) const;

  Text text_;
  Flags flags_ = kInvalid;
  mutable std::optional<struct stat> stat_;
};
