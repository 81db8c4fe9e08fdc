// An existing installation that the administrator may be offered.
#pragma once

#include <string>
#include <utility>

class ZORInsIdent {
 public:
  // The identifier of an installation that has none.
  static constexpr char kNone[] = "!";

  ZORInsIdent(std::string path, std::string ident, std::string long_name)
      : path_(std::move(path)), ident_(std::move(ident)), long_name_(std::move(long_name)) {}

  const std::string& GetPath() const { return path_; }
  const std::string& GetIdent() const { return ident_; }
  const std::string& GetLongName() const { return long_name_; }

 private:
  std::string path_;
  std::string ident_;
  std::string long_name_;
};
