#include "engine/variables/types/simple.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/actions/files/check_file.h"
#include "engine/core/pattern.h"
#include "engine/core/xml_access.h"
#include "engine/media/description/media.h"
#include "engine/vocabulary/reserved_names.h"
#include "engine/vocabulary/setting.h"
#include "setupbase/io/path.h"
#include "setupbase/text/strings.h"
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

// The regular expression that a value must match; one that does not compile is marked.
std::string PatternOf(const VariableDeclaration& declaration) {
  std::string pattern = TextOf(declaration, "pattern");
  if (pattern.empty()) return pattern;
  if (const auto fault = FindPatternFault(pattern)) {
    declaration.element.MarkUnknownValue("pattern", "the pattern does not compile: " + *fault);
  }
  return pattern;
}

// Whether a value that a media writes is known before the run: no expression. An empty one is no
// value, for which a panel asks, unless it is fixed.
bool IsLiteral(const std::string& value, bool fixed) {
  return (fixed || !value.empty()) && value.find('^') == std::string::npos;
}

// A pattern that does not compile is named where it is given.
std::optional<std::string> RefusePattern(const std::string& value, const std::string& pattern) {
  try {
    if (pattern.empty() || MatchesPattern(value, pattern)) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return "it does not match the pattern " + pattern;
}

// A whole number as the panel reads it. A fixed value, which no panel reads, as the installer
// reads a number that it uses: blanks before it and a plus sign are taken as well.
std::optional<int> ReadWholeNumber(std::string_view text, bool fixed) {
  if (fixed) {
    text.remove_prefix(std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size()));
    if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  }
  int number = 0;
  const char* const end = text.data() + text.size();
  const auto [parsed_to, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc{} || parsed_to != end) return std::nullopt;
  return number;
}

std::optional<std::string> RefuseLength(const std::string& value, int min, int max) {
  const auto length = static_cast<std::ptrdiff_t>(ZORInsString::CountCharacters(value));
  if (min != kNoBound && length < min) {
    return "its length, " + std::to_string(length) + ", is below the minimum, " +
           std::to_string(min);
  }
  if (max != kNoBound && length > max) {
    return "its length, " + std::to_string(length) + ", is above the maximum, " +
           std::to_string(max);
  }
  return std::nullopt;
}

// Why a Text's or a Password's `value`, as a media writes it, breaks its bounds or its pattern.
std::optional<std::string> RefuseText(const std::string& value, bool fixed, int min, int max,
                                      const std::string& pattern) {
  if (!IsLiteral(value, fixed)) return std::nullopt;
  if (auto fault = RefuseLength(value, min, max)) return fault;
  return RefusePattern(value, pattern);
}

// The declaration's own value, which a panel shows, or takes as it is when the variable is fixed.
template <typename Variable>
void MarkValue(const VariableDeclaration& declaration, const Variable& variable) {
  const XML::Element& element = declaration.element;
  if (!element.HasAttribute("value")) return;
  if (const auto fault =
          variable.RefuseValue(TextOf(declaration, "value"), FlagOf(declaration, "fixed"))) {
    element.MarkUnknownValue("value", *fault);
  }
}

// Marks a bound outside `lowest`..`highest`, and the minimum when the two leave no value between.
void MarkBounds(const VariableDeclaration& declaration, int min, int max,
                int highest = std::numeric_limits<int>::max(), int lowest = 0) {
  const auto within = [&](int bound) {
    return bound == kNoBound || (bound >= lowest && bound <= highest);
  };
  const XML::Element& element = declaration.element;
  for (const auto& [name, bound] : {std::pair{"min", min}, std::pair{"max", max}}) {
    if (within(bound)) continue;
    element.MarkUnknownValue(name, bound < lowest ? "it is below " + std::to_string(lowest)
                                                  : "it is above " + std::to_string(highest));
  }
  // One of the two is wrong, and the finding of the minimum names both.
  if (min != kNoBound && max != kNoBound && min > max) {
    element.MarkUnknownValue("min", "it is above the maximum, " + std::to_string(max) +
                                        ", which leaves no value between them");
  }
}

constexpr AttributeWord<ZORInsVariablePath::PathType> kPathTypeWords[] = {
    {"dir", ZORInsVariablePath::PathType::kDirectory},
    {"file", ZORInsVariablePath::PathType::kFile}};

ZORInsVariablePath::PathType PathTypeOf(const VariableDeclaration& declaration) {
  return ReadWordAttribute(declaration.element, "type", kPathTypeWords)
      .value_or(ZORInsVariablePath::PathType::kFile);
}

std::string PathCheckOf(const VariableDeclaration& declaration) {
  std::string check = TextOf(declaration, "check");
  if (!check.empty() && std::ranges::find(kPathChecks, check) == std::end(kPathChecks)) {
    declaration.element.MarkUnknownValue("check");
  }
  return check;
}

}  // namespace

ZORInsVariableEULA::ZORInsVariableEULA(const VariableDeclaration& declaration)
    : ZORInsVariableBaseBoolean{declaration, Type::EULA}, file_{TextOf(declaration, "file")} {}

ZORInsVariableText::ZORInsVariableText(const VariableDeclaration& declaration)
    : ZORInsVariableBaseString{declaration, Type::Text},
      pattern_{PatternOf(declaration)},
      min_{BoundOf(declaration, "min")},
      max_{BoundOf(declaration, "max")},
      allow_expand_{FlagOf(declaration, "allowExpand")} {
  MarkBounds(declaration, min_, max_);
  MarkValue(declaration, *this);
}

std::optional<std::string> ZORInsVariableText::RefuseValue(const std::string& value,
                                                           bool fixed) const {
  return RefuseText(value, fixed, min_, max_, pattern_);
}

ZORInsVariablePassword::ZORInsVariablePassword(const VariableDeclaration& declaration)
    : ZORInsVariableBaseString{declaration, Type::Password},
      pattern_{PatternOf(declaration)},
      min_{BoundOf(declaration, "min")},
      max_{BoundOf(declaration, "max")} {
  MarkBounds(declaration, min_, max_);
  MarkValue(declaration, *this);
}

std::optional<std::string> ZORInsVariablePassword::RefuseValue(const std::string& value,
                                                               bool fixed) const {
  return RefuseText(value, fixed, min_, max_, pattern_);
}

void ZORInsVariablePassword::WriteXML(XML::Element& parent) const {
  XML::Element& answer = AppendAnswer(parent);
  answer.SetName("SetVariableProtected");
  answer.SetAttribute("value", "Put your password here.");
}

ZORInsVariableEmail::ZORInsVariableEmail(const VariableDeclaration& declaration)
    : ZORInsVariableBaseString{declaration, Type::Email},
      allow_expand_{FlagOf(declaration, "allowExpand")} {
  MarkValue(declaration, *this);
}

std::optional<std::string> ZORInsVariableEmail::RefuseValue(const std::string& value,
                                                            bool fixed) const {
  if (!IsLiteral(value, fixed) || !RefusePattern(value, kPattern)) return std::nullopt;
  return std::string{"it is no e-mail address"};
}

ZORInsVariableURL::ZORInsVariableURL(const VariableDeclaration& declaration)
    : ZORInsVariableBaseString{declaration, Type::URL},
      pattern_{PatternOf(declaration)},
      allow_expand_{FlagOf(declaration, "allowExpand")} {}

ZORInsVariableNumeric::ZORInsVariableNumeric(const VariableDeclaration& declaration)
    : ZORInsVariableBaseString{declaration, Type::Numeric},
      min_{BoundOf(declaration, "min")},
      max_{BoundOf(declaration, "max")} {
  MarkBounds(declaration, min_, max_, std::numeric_limits<int>::max(),
             std::numeric_limits<int>::min());
  MarkValue(declaration, *this);
}

std::optional<std::string> ZORInsVariableNumeric::RefuseValue(const std::string& value,
                                                              bool fixed) const {
  if (!IsLiteral(value, fixed)) return std::nullopt;
  const std::optional<int> read = ReadWholeNumber(value, fixed);
  if (!read) return std::string{"it is no whole number"};
  const int number = *read;
  if (min_ != kNoBound && number < min_) {
    return "it is below the minimum, " + std::to_string(min_);
  }
  if (max_ != kNoBound && number > max_) {
    return "it is above the maximum, " + std::to_string(max_);
  }
  return std::nullopt;
}

ZORInsVariablePort::ZORInsVariablePort(const VariableDeclaration& declaration)
    : ZORInsVariableBaseString{declaration, Type::Port},
      min_{BoundOf(declaration, "min", kFirstUnprivilegedPort)},
      max_{BoundOf(declaration, "max", kLastPort)},
      ask_to_check_{!declaration.element.HasAttribute("checkFreePort")},
      check_free_port_{ask_to_check_ || FlagOf(declaration, "checkFreePort")} {
  // A maximum above the last port is taken as the last port; a minimum above it refuses every port.
  if (min_ > kLastPort) {
    declaration.element.MarkUnknownValue("min", "it is above the last port, 65535");
  }
  MarkBounds(declaration, min_, max_);
  MarkValue(declaration, *this);
}

std::optional<std::string> ZORInsVariablePort::RefuseValue(const std::string& value,
                                                           bool fixed) const {
  if (!IsLiteral(value, fixed)) return std::nullopt;
  // As the panel bounds a port, whatever bounds the media gives.
  const int min = std::max(min_, 1);
  const int max = max_ == kNoBound ? kLastPort : std::min(max_, kLastPort);
  const std::optional<int> port = ReadWholeNumber(value, fixed);
  if (port && *port >= min && *port <= max) return std::nullopt;
  return "its ports are the numbers from " + std::to_string(min) + " to " + std::to_string(max);
}

ZORInsVariablePath::ZORInsVariablePath(const VariableDeclaration& declaration)
    : ZORInsVariableBaseString{declaration, Type::Path},
      path_type_{PathTypeOf(declaration)},
      check_{PathCheckOf(declaration)},
      accept_empty_{FlagOf(declaration, "acceptEmptyValue")},
      no_space_{FlagOf(declaration, "noSpace")},
      extensions_filter_{TextOf(declaration, "extensionsFilter")},
      installation_type_name_{TextOf(declaration, "installationTypeName")},
      installation_type_level_{TextOf(declaration, "installationTypeLevel")} {
  MarkValue(declaration, *this);
}

std::optional<std::string> ZORInsVariablePath::RefuseValue(const std::string& value,
                                                           bool fixed) const {
  if (!IsLiteral(value, fixed) || !no_space_ || value.find(' ') == std::string::npos) {
    return std::nullopt;
  }
  return std::string{"it holds a space, which noSpace=\"true\" refuses"};
}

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
