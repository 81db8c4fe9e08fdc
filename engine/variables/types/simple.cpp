#include "engine/variables/types/simple.h"

#include <filesystem>
#include <system_error>

#include "engine/core/xml_access.h"
#include "engine/media/description/media.h"
#include "engine/vocabulary/reserved_names.h"
#include "engine/vocabulary/setting.h"
#include "setupbase/io/path.h"
#include "setupbase/xml/element.h"

namespace {

constexpr int kFirstUnprivilegedPort = 1024;
constexpr int kLastPort = 65535;

std::string TextOf(const VariableDeclaration& declaration, const char* attribute) {
  return declaration.element.GetAttributeValue(attribute);
}

bool FlagOf(const VariableDeclaration& declaration, const char* attribute) {
  return GetFlagAttribute(declaration.element, attribute);
}

int BoundOf(const VariableDeclaration& declaration, const char* attribute, int usual = kNoBound) {
  return GetIntAttribute(declaration.element, attribute, usual);
}

}  // namespace

ZORInsVariableEULA::ZORInsVariableEULA(const VariableDeclaration& declaration)
    : ZORInsVariableBaseBoolean{declaration, Type::EULA}, file_{TextOf(declaration, "file")} {}

ZORInsVariableText::ZORInsVariableText(const VariableDeclaration& declaration)
    : ZORInsVariableBaseString{declaration, Type::Text},
      pattern_{TextOf(declaration, "pattern")},
      min_{BoundOf(declaration, "min")},
      max_{BoundOf(declaration, "max")},
      allow_expand_{FlagOf(declaration, "allowExpand")} {}

ZORInsVariablePassword::ZORInsVariablePassword(const VariableDeclaration& declaration)
    : ZORInsVariableBaseString{declaration, Type::Password},
      pattern_{TextOf(declaration, "pattern")},
      min_{BoundOf(declaration, "min")},
      max_{BoundOf(declaration, "max")} {}

void ZORInsVariablePassword::WriteXML(XML::Element& parent) const {
  XML::Element& answer = AppendAnswer(parent);
  answer.SetName("SetVariableProtected");
  answer.SetAttribute("value", "Put your password here.");
}

ZORInsVariableEmail::ZORInsVariableEmail(const VariableDeclaration& declaration)
    : ZORInsVariableBaseString{declaration, Type::Email},
      allow_expand_{FlagOf(declaration, "allowExpand")} {}

ZORInsVariableURL::ZORInsVariableURL(const VariableDeclaration& declaration)
    : ZORInsVariableBaseString{declaration, Type::URL},
      pattern_{TextOf(declaration, "pattern")},
      allow_expand_{FlagOf(declaration, "allowExpand")} {}

ZORInsVariableNumeric::ZORInsVariableNumeric(const VariableDeclaration& declaration)
    : ZORInsVariableBaseString{declaration, Type::Numeric},
      min_{BoundOf(declaration, "min")},
      max_{BoundOf(declaration, "max")} {}

ZORInsVariablePort::ZORInsVariablePort(const VariableDeclaration& declaration)
    : ZORInsVariableBaseString{declaration, Type::Port},
      min_{BoundOf(declaration, "min", kFirstUnprivilegedPort)},
      max_{BoundOf(declaration, "max", kLastPort)},
      ask_to_check_{!declaration.element.HasAttribute("checkFreePort")},
      check_free_port_{ask_to_check_ || FlagOf(declaration, "checkFreePort")} {}

ZORInsVariablePath::ZORInsVariablePath(const VariableDeclaration& declaration)
    : ZORInsVariableBaseString{declaration, Type::Path},
      path_type_{TextOf(declaration, "type") == "dir" ? PathType::kDirectory : PathType::kFile},
      check_{TextOf(declaration, "check")},
      accept_empty_{FlagOf(declaration, "acceptEmptyValue")},
      no_space_{FlagOf(declaration, "noSpace")},
      extensions_filter_{TextOf(declaration, "extensionsFilter")},
      installation_type_name_{TextOf(declaration, "installationTypeName")},
      installation_type_level_{TextOf(declaration, "installationTypeLevel")} {}

std::string ZORInsVariablePath::GetRawValue() const {
  return InFolderOfRelativeValue(ZORInsVariableBaseString::GetRawValue());
}

std::string ZORInsVariablePath::InFolderOfRelativeValue(const std::string& text,
                                                        const ZORInsPendingValues& pending) const {
  std::string value = ZORInsIO::Path::NormalizePathSeparator(text);
  // An expression gives the whole path, and an empty value is none.
  if (path_type_ != PathType::kDirectory || value.empty() || value.starts_with('^') ||
      ZORInsIO::Path{value}.IsAbsolute()) {
    return value;
  }
  const std::string base = FolderOfRelativeValue(pending);
  return base.empty() ? value : (ZORInsIO::Path{base} + value).GetPath();
}

// The installation folder lies in the working folder, and another folder in the installation
// folder, as it does for the actions: a later run from another working folder finds the same.
std::string ZORInsVariablePath::FolderOfRelativeValue(const ZORInsPendingValues& pending) const {
  if (GetName() == kTargetPathVariable) {
    std::error_code unknown;
    return std::filesystem::current_path(unknown).string();
  }
  const auto target = GetMedia().GetVariableAs<ZORInsVariablePath>(kTargetPathVariable);
  if (!target) return {};
  std::string folder = target->GetValue();
  if (const std::optional<std::string> shown = pending ? pending(*target) : std::nullopt) {
    folder = GetMedia().ExpandExpression(target->InFolderOfRelativeValue(*shown),
                                         target->GetFeature(), Passwords::kShown, pending);
  }
  return ZORInsIO::Path{folder}.IsAbsolute() ? folder : std::string{};
}

ZORInsVariableJava::ZORInsVariableJava(const VariableDeclaration& declaration)
    : ZORInsVariableBaseString{declaration, Type::Java},
      java_type_{TextOf(declaration, "type") == "JRE" ? JavaType::kJre : JavaType::kJdk} {
  SetName(java_type_ == JavaType::kJre ? kJreVariable : kJdkVariable);
}

std::vector<ZORInsVariableSetting> ValuelessVariable::GetSettings() const {
  return {MakeValuelessSetting()};
}

bool ValuelessVariable::SetFromSetting(const ZORInsVariableSetting& setting, bool allow_fix) {
  return FixIfAsked(setting, allow_fix);
}
