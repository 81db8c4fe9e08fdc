// The variables of panels with one value or none. They hold what their controllers check.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/variables/base_boolean.h"
#include "engine/variables/base_string.h"
#include "engine/variables/variable.h"
#include "engine/vocabulary/pending_values.h"

// A "min" or "max" that sets no bound.
inline constexpr int kNoBound = -1;

class ZORInsVariableEULA final : public ZORInsVariableBaseBoolean {
 public:
  explicit ZORInsVariableEULA(const VariableDeclaration& declaration);

  // The licence text's file in the installer's "eula" folder.
  const std::string& GetFile() const { return file_; }

 private:
  std::string file_;
};

class ZORInsVariableText final : public ZORInsVariableBaseString {
 public:
  explicit ZORInsVariableText(const VariableDeclaration& declaration);

  bool IsExpandable() const override { return allow_expand_; }
  const std::string& GetPattern() const { return pattern_; }
  // Bounds of the length.
  int GetMin() const { return min_; }
  int GetMax() const { return max_; }

  // Why `value`, as a media writes it, has a length outside the bounds; nothing for an expression,
  // which is known only when it runs, and for the empty value unless it is `fixed`, as no panel
  // then asks for another.
  std::optional<std::string> RefuseValue(const std::string& value, bool fixed) const;

 private:
  std::string pattern_;
  int min_;
  int max_;
  bool allow_expand_;
};

// Never expanded and never recorded, so every run needs it again.
class ZORInsVariablePassword final : public ZORInsVariableBaseString {
 public:
  explicit ZORInsVariablePassword(const VariableDeclaration& declaration);

  const std::string& GetPattern() const { return pattern_; }
  // Bounds of the length.
  int GetMin() const { return min_; }
  int GetMax() const { return max_; }

  // As the Text's.
  std::optional<std::string> RefuseValue(const std::string& value, bool fixed) const;

  // Writes a placeholder that the administrator must replace before the file can be used.
  void WriteXML(XML::Element& parent) const override;

 private:
  std::string pattern_;
  int min_;
  int max_;
};

class ZORInsVariableEmail final : public ZORInsVariableBaseString {
 public:
  explicit ZORInsVariableEmail(const VariableDeclaration& declaration);

  // What an address must match.
  static constexpr char kPattern[] = R"([^@]+@[^\.]+\..+)";

  bool IsExpandable() const override { return allow_expand_; }

  // Why `value`, as a media writes it, is no address; nothing for an expression and, unless it is
  // `fixed`, for the empty value.
  std::optional<std::string> RefuseValue(const std::string& value, bool fixed) const;

 private:
  bool allow_expand_;
};

class ZORInsVariableURL final : public ZORInsVariableBaseString {
 public:
  explicit ZORInsVariableURL(const VariableDeclaration& declaration);

  bool IsExpandable() const override { return allow_expand_; }
  const std::string& GetPattern() const { return pattern_; }

 private:
  std::string pattern_;
  bool allow_expand_;
};

class ZORInsVariableNumeric final : public ZORInsVariableBaseString {
 public:
  explicit ZORInsVariableNumeric(const VariableDeclaration& declaration);

  int GetMin() const { return min_; }
  int GetMax() const { return max_; }

  // Why `value`, as a media writes it, is no whole number within the bounds; nothing for an
  // expression and, unless it is `fixed`, for the empty value.
  std::optional<std::string> RefuseValue(const std::string& value, bool fixed) const;

 private:
  int min_;
  int max_;
};

class ZORInsVariablePort final : public ZORInsVariableBaseString {
 public:
  explicit ZORInsVariablePort(const VariableDeclaration& declaration);

  bool IsExpandable() const override { return true; }
  int GetMin() const { return min_; }
  int GetMax() const { return max_; }

  // Why `value`, as a media writes it, is no port within the bounds; nothing for an expression,
  // which is known only when it runs, and, unless it is `fixed`, for the empty value.
  std::optional<std::string> RefuseValue(const std::string& value, bool fixed) const;

  // Whether the panel lets the administrator turn the check for a free port off.
  bool AskToCheckFreePort() const { return ask_to_check_; }
  bool GetCheckFreePort() const { return check_free_port_; }
  void SetCheckFreePort(bool check) { check_free_port_ = check; }

 private:
  int min_;
  int max_;
  bool ask_to_check_;
  bool check_free_port_;
};

class ZORInsVariablePath final : public ZORInsVariableBaseString {
 public:
  enum class PathType { kDirectory = 1, kFile = 2 };

  explicit ZORInsVariablePath(const VariableDeclaration& declaration);

  bool IsExpandable() const override { return true; }
  // With every backslash turned into a slash. A folder is absolute, unless it is given by an
  // expression or while the folder that a relative one lies in is unknown.
  std::string GetRawValue() const override;
  // `text`, a value of this variable, as the installation will take it: a relative folder lies in
  // the folder that GetRawValue makes it relative to, as far as that is known. `pending` gives the
  // values that panels hold and have not committed yet.
  std::string InFolderOfRelativeValue(const std::string& text,
                                      const ZORInsPendingValues& pending = {}) const;

  PathType GetPathType() const { return path_type_; }
  // A mode of ZORInsActionCheckFile::CheckPath.
  const std::string& GetCheck() const { return check_; }
  bool AcceptEmptyValue() const { return accept_empty_; }
  bool HasNoSpace() const { return no_space_; }
  // Why `value`, as a media writes it, holds a space that the variable refuses; nothing for an
  // expression and, unless it is `fixed`, for the empty value.
  std::optional<std::string> RefuseValue(const std::string& value, bool fixed) const;
  const std::string& GetExtensionsFilter() const { return extensions_filter_; }
  const std::string& GetInstallationTypeName() const { return installation_type_name_; }
  const std::string& GetInstallationTypeLevel() const { return installation_type_level_; }

 private:
  std::string FolderOfRelativeValue(const ZORInsPendingValues& pending) const;

  PathType path_type_;
  std::string check_;
  bool accept_empty_;
  bool no_space_;
  std::string extensions_filter_;
  std::string installation_type_name_;
  std::string installation_type_level_;
};

// Always named "Java@jre" or "Java@jdk", whatever its declaration says.
class ZORInsVariableJava final : public ZORInsVariableBaseString {
 public:
  enum class JavaType { kJre = 0, kJdk = 1 };

  explicit ZORInsVariableJava(const VariableDeclaration& declaration);

  bool IsExpandable() const override { return true; }
  JavaType GetJavaType() const { return java_type_; }

 private:
  JavaType java_type_;
};

// A variable that stands for a panel and has no value: settings can only fix it.
class ValuelessVariable : public ZORInsVariable {
 public:
  Kind GetKind() const final { return Kind::kOther; }
  std::vector<ZORInsVariableSetting> GetSettings() const final;
  void WriteValueXML(XML::Element& /*element*/) const final {}

 protected:
  using ZORInsVariable::ZORInsVariable;

  bool SetFromSetting(const ZORInsVariableSetting& setting, bool allow_fix) final;
};

class ZORInsVariableInfoPanel final : public ValuelessVariable {
 public:
  explicit ZORInsVariableInfoPanel(const VariableDeclaration& declaration)
      : ValuelessVariable(declaration, Type::InfoPanel) {}
};

// The lines of a summary panel.
class ZORInsVariableResume final : public ValuelessVariable {
 public:
  explicit ZORInsVariableResume(const VariableDeclaration& declaration)
      : ValuelessVariable(declaration, Type::Resume) {}

  const std::vector<std::string>& GetTexts() const { return texts_; }
  void AddText(std::string text) { texts_.push_back(std::move(text)); }
  void RemoveLastText() {
    if (!texts_.empty()) texts_.pop_back();
  }
  void ClearTexts() { texts_.clear(); }

  void WriteXML(XML::Element& /*parent*/) const override {}

 private:
  std::vector<std::string> texts_;
};
