#include "system/app/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using LongOption = ZORSysEnvironCommandLongOptionStructA;
using ShortOption = ZORSysEnvironCommandShortOptionStruct;

class OptionParser {
 public:
  OptionParser(const LongOption* long_options, const ShortOption* short_options)
      : long_options_{long_options}, short_options_{short_options} {
    for (auto* option = short_options; option && option->count; ++option) *option->count = 0;
    for (auto* option = long_options; option && option->name; ++option) {
      if (option->count) *option->count = 0;
      if (option->first_value) *option->first_value = nullptr;
    }
  }

  bool Take(const char* const* slot) {
    const std::string_view argument = *slot ? *slot : "";
    if (IsValue(argument)) return TakeValue(slot);
    if (active_ && active_->kind == kOptionWithValues && *active_->count == 1) return false;
    return argument.starts_with("--") ? TakeLong(argument.substr(2))
                                      : TakeLetters(argument.substr(1));
  }

 private:
  static bool IsValue(std::string_view argument) {
    return !argument.starts_with('-') ||
           (argument.size() > 1 && argument[1] >= '0' && argument[1] <= '9');
  }

  bool TakeValue(const char* const* slot) {
    if (!active_) return false;
    if (active_->first_value && !*active_->first_value) *active_->first_value = slot;
    ++*active_->count;
    return true;
  }

  bool TakeLong(std::string_view name) {
    if (!long_options_) return true;
    for (auto* option = long_options_; option->name; ++option) {
      if (!option->count || name != option->name) continue;
      active_ = option->kind == kOptionFlag ? nullptr : option;
      return ++*option->count == 1;
    }
    return false;
  }

  bool TakeLetters(std::string_view letters) {
    return !short_options_ || std::ranges::all_of(letters, [&](char c) { return TakeLetter(c); });
  }

  bool TakeLetter(char letter) {
    auto* option = short_options_;
    while (option->letter != 0 && option->letter != letter) ++option;
    if (option->letter == 0 || !option->count || *option->count > 0) return false;
    *option->count = 1;
    return true;
  }

  const LongOption* long_options_;
  const ShortOption* short_options_;
  const LongOption* active_ = nullptr;  // Collects the values.
};

constexpr std::string_view kBlanks = " \t";

bool IsBlank(char c) { return kBlanks.find(c) != kBlanks.npos; }

// Removes the run of `characters` that begins the text, and answers its length.
std::size_t TakeRun(std::string_view& text, std::string_view characters) {
  const std::size_t length = std::min(text.find_first_not_of(characters), text.size());
  text.remove_prefix(length);
  return length;
}

// Halves the backslashes before a quote and makes each run of blanks one space.
std::string ResolveEscapesAndBlanks(std::string_view line) {
  std::string resolved;
  while (!line.empty()) {
    if (TakeRun(line, kBlanks) > 0) {
      resolved += ' ';
    } else if (const std::size_t backslashes = TakeRun(line, "\\"); backslashes > 0) {
      resolved.append(line.starts_with('"') ? backslashes / 2 : backslashes, '\\');
      if (backslashes == 1) continue;
    }
    // Whatever follows a run is taken as it stands.
    if (line.empty()) break;
    resolved += line.front();
    line.remove_prefix(1);
  }
  return resolved;
}

// Moves the quoted section that begins `text` into `argument`, without its first and last quote.
// It reaches to the first blank behind a closing quote. False when there is no closing quote.
bool TakeQuoted(std::string_view& text, std::string& argument) {
  const std::size_t first_closing = text.find('"', 2);
  if (first_closing == text.npos) return false;
  const auto end = std::find_if(text.begin() + first_closing, text.end(), IsBlank);
  const std::string_view section{text.begin(), end};
  const std::size_t last_quote = section.rfind('"');
  argument += section.substr(1, last_quote - 1);
  argument += section.substr(last_quote + 1);
  text.remove_prefix(section.size());
  return true;
}

}  // namespace

int ZORSysEnvironParseCommandOptionA(int count, const char* const* arguments,
                                     const LongOption* long_options,
                                     const ShortOption* short_options, int* failing_index) {
  if (count <= 0 || !arguments || !failing_index) return -1;
  OptionParser parser{long_options, short_options};
  *failing_index = 0;
  for (int index = 1; index < count; ++index) {
    if (!parser.Take(arguments + index)) {
      *failing_index = index;
      return -1;
    }
  }
  return 0;
}

std::vector<std::string> ZORSysEnvironSplitCommandLine(std::string_view line) {
  const std::string resolved = ResolveEscapesAndBlanks(line);
  std::vector<std::string> arguments(1);
  for (std::string_view rest = resolved; !rest.empty();) {
    if (rest.front() == '"' && TakeQuoted(rest, arguments.back())) continue;
    if (rest.front() == ' ') {
      arguments.emplace_back();
    } else {
      arguments.back() += rest.front();
    }
    rest.remove_prefix(1);
  }
  return arguments;
}

int ZORSysEnvironSplitCommandLine(const char* line, char*** arguments, int* count) {
  if (!line || !arguments || !count) return -1;
  const std::vector<std::string> pieces = ZORSysEnvironSplitCommandLine(line);
  *count = static_cast<int>(pieces.size());
  *arguments = new char* [pieces.size() + 1] {};
  std::ranges::transform(pieces, *arguments,
                         [](const auto& piece) { return strdup(piece.c_str()); });
  return 0;
}

int ZORSysEnvironFreeArguments(char** arguments, int count) {
  for (int i = 0; arguments && i < count; ++i) std::free(arguments[i]);
  delete[] arguments;
  return 0;
}
