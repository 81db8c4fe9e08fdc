#include "engine/config-actions/shell_text.h"

#include <cstddef>
#include <stdexcept>

namespace {

constexpr std::string_view kActiveInDoubleQuotes = "\\\"`$";
constexpr std::string_view kActiveInWord = "\\\"`$' \t;&|<>()";
constexpr std::string_view kQuotes = "\"'`";
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_0123456789";
constexpr std::size_t kNone = std::string_view::npos;

// Whether `text`, which follows a '$', begins with NAME or {NAME}.
bool BeginsWithName(std::string_view text) {
  const bool braced = text.starts_with('{');
  if (braced) text.remove_prefix(1);
  const std::string_view name = text.substr(0, text.find_first_not_of(kNameCharacters));
  if (name.empty() || kDigits.find(name.front()) != kNone) return false;
  return !braced || text.substr(name.size()).starts_with('}');
}

std::string Escape(std::string_view value, std::string_view active) {
  std::string escaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const bool is_reference = value[i] == '$' && BeginsWithName(value.substr(i + 1));
    if (!is_reference && active.find(value[i]) != kNone) escaped += '\\';
    escaped += value[i];
  }
  return escaped;
}

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != kNone; at = text.find(part, at + 1)) ++count;
  return count;
}

// `text` with every pair of quotes emptied.
std::string OutsideQuotes(std::string_view text) {
  std::string outside;
  char open = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (open == 0 || text[i] == open) outside += text[i];
    if (text[i] == '\\' && open != '\'') {
      ++i;
    } else if (text[i] == open) {
      open = 0;
    } else if (open == 0 && kQuotes.find(text[i]) != kNone) {
      open = text[i];
    }
  }
  return outside;
}

}  // namespace

std::string EscapeShellWord(std::string_view value) { return Escape(value, kActiveInWord); }

std::string EscapeInDoubleQuotes(std::string_view value) {
  return Escape(value, kActiveInDoubleQuotes);
}

void RequireSingleLine(std::string_view text, const std::string& what) {
  if (text.find_first_of("\r\n") != kNone) throw std::runtime_error{what + " has a line break"};
}

void RequireInertName(std::string_view name, const std::string& what) {
  RequireSingleLine(name, what);
  if (name.find_first_of(kActiveInWord) != kNone) {
    throw std::runtime_error{what + " is not the name of a shell variable"};
  }
}

void RequireQuotingIntact(std::string_view written, std::string_view expanded,
                          const std::string& what) {
  // What is dangerous depends on the quotes in use.
  constexpr struct {
    char quote;
    std::string_view breach;
  } kBreaches[] = {{'\'', "'"}, {'"', "\""}, {'"', "\\\""}, {'"', "`"}, {'"', "$("},
                   {'`', "`"},  {'`', "$("}, {'`', ";"},    {'`', "&"}, {'`', "|"}};
  const auto refuse_gain = [&](std::string_view before, std::string_view after,
                               std::string_view breach) {
    if (Count(after, breach) > Count(before, breach)) {
      throw std::runtime_error{what + " must not contain \"" + std::string{breach} + '"'};
    }
  };
  for (const auto& [quote, breach] : kBreaches) {
    if (written.find(quote) != kNone) refuse_gain(written, expanded, breach);
  }
  // The quotes may cover only a part of the value.
  const std::string written_bare = OutsideQuotes(written);
  const std::string expanded_bare = OutsideQuotes(expanded);
  for (const char* breach : {"\\", "\"", "'", "`", "$(", " ", "\t", ";", "&", "|", "<", ">"}) {
    refuse_gain(written_bare, expanded_bare, breach);
  }
}
