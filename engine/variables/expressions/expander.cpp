#include "engine/variables/expressions/expander.h"

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "engine/core/flag_text.h"
#include "engine/core/passwords.h"
#include "engine/media/description/media.h"
#include "engine/variables/base_boolean.h"
#include "engine/variables/base_string.h"
#include "engine/variables/expressions/named_folders.h"
#include "engine/vocabulary/reserved_names.h"
#include "engine/vocabulary/string_cursor.h"
#include "setupbase/io/environment.h"
#include "setupbase/io/path.h"
#include "setupbase/io/uuid.h"

namespace {

constexpr char kCaret = '^';

// Where a text is being expanded.
struct Scope {
  const ZORInsExpandOptions& options;
  const std::string& feature;
  const ZORInsMedia& media;
  // When the text is the value of a variable: that variable, and the scope that referred to it.
  const ZORInsVariable* variable = nullptr;
  const Scope* outer = nullptr;
};

std::string ExpandText(const Scope& scope, std::string_view text);

// Variables

const ZORInsVariable& AnyVariable(const Scope& scope, const std::string& name) {
  const auto variable = scope.media.GetVariable(name, scope.feature);
  if (!variable) throw std::runtime_error("Variable " + name + " does not exist.");
  return *variable;
}

// Only a text variable can be known before it is fixed.
std::optional<std::string> PendingValue(const Scope& scope, const ZORInsVariable& variable) {
  const ZORInsPendingValues* pending = scope.options.pending_values;
  if (!pending || !*pending || variable.IsFixed()) return std::nullopt;
  if (variable.GetKind() != ZORInsVariable::Kind::kText) return std::nullopt;
  return (*pending)(variable);
}

const ZORInsVariable& FixedVariable(const Scope& scope, const std::string& name) {
  const ZORInsVariable& variable = AnyVariable(scope, name);
  if (!variable.IsFixed() && !PendingValue(scope, variable)) {
    throw std::runtime_error("Variable " + name + " is not fixed yet.");
  }
  return variable;
}

std::string VariableValue(const Scope& scope, const ZORInsVariable& variable) {
  if (variable.IsPassword() && !scope.options.show_passwords) return kHiddenPassword;
  switch (variable.GetKind()) {
    case ZORInsVariable::Kind::kBoolean:
      return static_cast<const ZORInsVariableBaseBoolean&>(variable).GetValueText();
    case ZORInsVariable::Kind::kText: {
      std::string value =
          PendingValue(scope, variable)
              .value_or(static_cast<const ZORInsVariableBaseString&>(variable).GetRawValue());
      // A copy of a password, as a program's output or a file's content may bring one, is as secret
      // as the password: a text that uses it is told without it, and a file that receives it is
      // closed to others.
      if (!scope.options.show_passwords && scope.media.HoldsPassword(value)) return kHiddenPassword;
      return value;
    }
    default:
      throw std::runtime_error("Cannot expand variable " + variable.GetName() +
                               " because it is of type " +
                               ZORInsVariable::TypeToString(variable.GetType()) + ".");
  }
}

std::string ExpandedValue(const Scope& scope, const ZORInsVariable& variable) {
  for (const Scope* open = &scope; open; open = open->outer) {
    if (open->variable == &variable) {
      throw std::runtime_error("Variable " + variable.GetName() + " refers to itself.");
    }
  }
  const Scope inner{scope.options, scope.feature, scope.media, &variable, &scope};
  if (!variable.IsPassword()) return ExpandText(inner, VariableValue(scope, variable));
  // The reason would quote a piece of the password, and the reason is logged.
  try {
    return ExpandText(inner, VariableValue(scope, variable));
  } catch (const std::exception&) {
    throw std::runtime_error("Cannot expand the value of variable " + variable.GetName() + ".");
  }
}

enum class Items { kSelected, kAll };

// Each box counts by its own flag: a ticked select-all entry adds nothing.
std::string GroupValue(const Scope& scope, const std::string& name, Items wanted) {
  const auto group = scope.media.GetVariable(name, scope.feature);
  if (!group) throw std::runtime_error("Group " + name + " does not exist.");
  if (!group->IsFixed()) throw std::runtime_error("Group " + name + " is not fixed yet.");
  if (group->GetKind() != ZORInsVariable::Kind::kGroup) {
    throw std::runtime_error("Variable " + name + " is not a group.");
  }

  std::string list;
  for (const ZORInsVariableSetting& setting : group->GetSettings()) {
    const std::string& item = setting.GetItem();
    if (item.empty() || item == kAllItem || item == kNoneItem) continue;
    if (wanted == Items::kSelected && !IsTrueText(setting.GetValue())) continue;
    if (!list.empty()) list += ',';
    list += item;
  }
  return list;
}

// The functions

using Argument = const std::string&;

std::string Environment(const Scope&, Argument name) { return ZORInsEnv::GetEnv(name); }

std::string Folder(const Scope&, Argument name) {
  if (auto folder = FindNamedFolder(name)) return std::move(*folder);
  throw std::runtime_error("Unknown value for '^p' function: " + name);
}

// A secret may hold a caret that is no call. It is then used as written, and no message tells it.
std::string Secret(const Scope& scope, Argument text) {
  if (!scope.options.show_passwords) return kHiddenPassword;
  try {
    return ExpandText(scope, text);
  } catch (const std::exception&) {
    return text;
  }
}

struct Function {
  // What the argument is: the name of a variable, a text with calls of its own, or anything else.
  enum class Takes { kVariable, kText, kOther };

  std::string_view name;
  std::string (*evaluate)(const Scope&, Argument);
  Takes takes = Takes::kOther;
};
using enum Function::Takes;

// The first name that fits is taken, so "env" stands before "e".
constexpr Function kFunctions[] = {
    {"env", Environment},
    {"v", Environment},
    {"e", [](const Scope& in, Argument name) { return ExpandedValue(in, FixedVariable(in, name)); },
     kVariable},
    {"E", [](const Scope& in, Argument name) { return VariableValue(in, FixedVariable(in, name)); },
     kVariable},
    {"x", [](const Scope& in, Argument name) { return ExpandedValue(in, AnyVariable(in, name)); },
     kVariable},
    {"X", [](const Scope& in, Argument name) { return VariableValue(in, AnyVariable(in, name)); },
     kVariable},
    {"g", [](const Scope& in, Argument name) { return GroupValue(in, name, Items::kSelected); },
     kVariable},
    {"G", [](const Scope& in, Argument name) { return GroupValue(in, name, Items::kAll); },
     kVariable},
    {"p", Folder},
    {"s",
     [](const Scope& in, Argument text) {
       return ZORInsIO::Path::NormalizePathSeparator(ExpandText(in, text));
     },
     kText},
    {":",
     [](const Scope& in, Argument text) {
       return ZORInsIO::Path::NormalizeConcatSeparator(ExpandText(in, text));
     },
     kText},
    {"@", [](const Scope&, Argument text) { return text; }},
    {"*", Secret, kText},
    {"m",
     [](const Scope& in, Argument name) { return in.media.GetProductInfo(ExpandText(in, name)); },
     kText},
    {"it",
     [](const Scope& in, Argument name) { return in.media.GetInstallationTypeAttribute(name); }},
    {"uuid", [](const Scope&, Argument) { return ZORInsUUID::GetUUID(/*upper_case=*/false); }},
    {"UUID", [](const Scope&, Argument) { return ZORInsUUID::GetUUID(/*upper_case=*/true); }},
};

// Scanning

// From the first letter of the name to the character after it.
const Function& ReadFunctionName(ZORInsStringCursor& cursor) {
  for (const Function& function : kFunctions) {
    if (!cursor.StartsWith(function.name)) continue;
    cursor.Advance(function.name.size());
    return function;
  }

  const char letter = cursor.Current();
  cursor.Next();
  std::string message = "Unknown function starting at character " + std::to_string(cursor.GetPos());
  for (const Function& function : kFunctions) {
    if (function.name.starts_with(letter)) {
      message += ". Expecting '^" + std::string{function.name} + "' function.";
    }
  }
  throw std::runtime_error(message);
}

char ClosingDelimiter(char opening) {
  switch (opening) {
    case '(':
      return ')';
    case '[':
      return ']';
    case '{':
      return '}';
    default:
      return opening;
  }
}

// From the opening delimiter to the first closing one: delimiters do not nest.
std::string ReadArgument(ZORInsStringCursor& cursor) {
  const char delimiter = ClosingDelimiter(cursor.Current());
  cursor.Next();
  const std::size_t closing = cursor.Find(delimiter);
  if (closing == ZORInsStringCursor::kNotFound) {
    throw std::runtime_error("No closing separator in expression.");
  }
  std::string argument{cursor.SubstringTo(closing)};
  cursor.SetPos(closing);
  return argument;
}

// From the character after the caret to the last one of the call.
std::string EvaluateCall(const Scope& scope, ZORInsStringCursor& cursor) {
  if (cursor.Current() == kCaret) return {kCaret};
  const Function& function = ReadFunctionName(cursor);
  return function.evaluate(scope, ReadArgument(cursor));
}

std::string ExpandText(const Scope& scope, std::string_view text) {
  std::string result;
  for (ZORInsStringCursor cursor{text};; cursor.Skip(1)) {
    const std::size_t caret = cursor.Find(kCaret);
    result += cursor.SubstringTo(caret);
    if (caret == ZORInsStringCursor::kNotFound) return result;
    cursor.SetPos(caret + 1);
    result += EvaluateCall(scope, cursor);
  }
}

// Calls `visit` with each function and its argument in `text`, those inside a text argument too.
template <typename Visit>
void VisitCalls(std::string_view text, const Visit& visit) {
  for (ZORInsStringCursor cursor{text};; cursor.Skip(1)) {
    const std::size_t caret = cursor.Find(kCaret);
    if (caret == ZORInsStringCursor::kNotFound) return;
    cursor.SetPos(caret + 1);
    if (cursor.Current() == kCaret) continue;
    const Function& function = ReadFunctionName(cursor);
    const std::string argument = ReadArgument(cursor);
    visit(function, argument);
    if (function.takes == kText) VisitCalls(argument, visit);
  }
}

// The arguments of the calls of `function` in `text`; a name made by an expression is known only
// when it is expanded.
std::vector<std::string> FindPlainArguments(std::string_view text, std::string_view function) {
  std::vector<std::string> names;
  VisitCalls(text, [&](const Function& called, const std::string& argument) {
    if (called.name == function && argument.find(kCaret) == std::string::npos) {
      names.push_back(argument);
    }
  });
  return names;
}

}  // namespace

std::vector<std::string> ZORInsStringExpander::FindProductInfoNames(std::string_view text) {
  return FindPlainArguments(text, "m");
}

std::vector<std::string> ZORInsStringExpander::FindInstallationTypeNames(std::string_view text) {
  return FindPlainArguments(text, "it");
}

std::vector<std::string> ZORInsStringExpander::FindVariableNames(std::string_view text) {
  std::vector<std::string> names;
  VisitCalls(text, [&](const Function& function, const std::string& argument) {
    if (function.takes == kVariable) names.push_back(argument);
  });
  return names;
}

std::string ZORInsStringExpander::Expand(const ZORInsExpandOptions& options,
                                         const std::string& text, const std::string& feature,
                                         const ZORInsMedia& media) {
  return ExpandText({options, feature, media}, text);
}

std::size_t ZORInsStringExpander::FindCallEnd(std::string_view text, std::size_t caret) {
  ZORInsStringCursor cursor{text};
  cursor.SetPos(caret + 1);
  if (cursor.Current() != kCaret) {
    ReadFunctionName(cursor);
    ReadArgument(cursor);
  }
  return cursor.GetPos() + 1;
}
