// The path value of the installer.
#pragma once

#include <string>

namespace ZORInsIO {

// A path text in normal form; it never touches the file system. Media and answer files spell paths
// in many ways, so construction and joining strip one pair of surrounding quotes, turn backslashes
// into '/' and drop doubled and trailing separators. "." and ".." stay as written.
//
// A name read from disk may hold a real backslash: keep those in strings, away from this class.
class Path {
 public:
  static constexpr char SepC = '/';
  static constexpr char AltSepC = '\\';
  static constexpr char ConcatSepC = ':';
  static constexpr char AltConcatSepC = ';';
  static constexpr char Sep[] = {SepC, '\0'};
  static constexpr char AltSep[] = {AltSepC, '\0'};
  static constexpr char ConcatSep[] = {ConcatSepC, '\0'};
  static constexpr char AltConcatSep[] = {AltConcatSepC, '\0'};

  Path() = default;
  explicit Path(std::string text);

  const std::string& GetPath() const { return text_; }
  bool IsAbsolute() const { return text_.starts_with(SepC); }
  bool IsEmpty() const { return text_.empty(); }
  void Clear() { text_.clear(); }

  // "/" for an absolute path, otherwise empty.
  std::string GetRoot() const;
  // The text behind the root.
  std::string GetSubPath() const;
  // Empty for "/" and for a single relative name.
  Path GetParent() const;
  std::string GetFileName() const;

  // Joining always puts a separator in between, so the empty path joined with "x" is "/x": test a
  // base that may be empty before writing or deleting below it.
  Path operator+(const std::string& component) const;
  Path operator+(const Path& other) const { return *this + other.text_; }
  void Append(const std::string& component);
  Path& operator+=(const std::string& component);
  Path& operator+=(const Path& other) { return *this += other.text_; }

  // `other` when it is absolute, otherwise `other` taken from this folder.
  Path Resolve(const Path& other) const;
  // The way from this folder to `other`; empty when only one of them is absolute. Between relative
  // paths it climbs out of this one entirely, whatever they share.
  Path Relativize(const Path& other) const;

  bool operator==(const Path& other) const = default;
  // `text` is compared as it is, not normalised.
  bool operator==(const std::string& text) const { return text_ == text; }

  // The normal form of `text`.
  static std::string CleanPath(const std::string& text);
  // Only drops doubled and trailing '/', so the result names what `text` names.
  static std::string TidySeparators(std::string text);
  // Both turn backslashes into '/' and change nothing else.
  static std::string NormalizePathSeparator(const std::string& text);
  static std::string Slashify(const std::string& text) { return NormalizePathSeparator(text); }
  // Turns ';' into ':'.
  static std::string NormalizeConcatSeparator(const std::string& text);

 private:
  std::string text_;
};

}  // namespace ZORInsIO
