#include "setupbase/io/named_files.h"

#include <glob.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace ZORInsIO {
namespace {

constexpr std::string_view kBlanks = " \t\n";
constexpr std::string_view kQuotes = "'\"";
constexpr std::string_view kGlobs = "*?[";
constexpr std::string_view kRedirections = "<>";
// What ends a word of a shell's command as a blank does: "run.sh;", "$(cat /t/x)".
constexpr std::string_view kShellOperators = ";&|()`";
constexpr char kArgumentFile = '@';
constexpr char kListSeparator = ':';

void AddForms(std::string_view word, const std::string& folder, std::vector<std::string>& words);

// What follows a leading redirection ("<", ">", ">>", "2>"), or the "@" of an argument
// file; empty where there is none.
std::string_view AfterRedirection(std::string_view word) {
  if (word.starts_with(kArgumentFile)) return word.substr(1);
  std::size_t at = !word.empty() && word.front() >= '0' && word.front() <= '9' ? 1 : 0;
  if (at >= word.size() || kRedirections.find(word[at]) == kRedirections.npos) return {};
  at = word.find_first_not_of(kRedirections, at);
  return at == word.npos ? std::string_view{} : word.substr(at);
}

// The home folder that the shell puts for "~" or "~user" at the start of `word`, with the rest;
// empty for any other word, and for a user that the system does not know.
std::string WithHomeFolder(std::string_view word) {
  if (!word.starts_with('~')) return "";
  const std::size_t slash = word.find('/');
  const std::string user{word.substr(1, slash == word.npos ? word.npos : slash - 1)};
  std::string home;
  char buffer[4096];
  struct passwd entry;
  struct passwd* found = nullptr;
  if (const char* own = std::getenv("HOME"); user.empty() && own != nullptr && *own != '\0') {
    home = own;
  } else if ((user.empty()
                  ? getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found)
                  : getpwnam_r(user.c_str(), &entry, buffer, sizeof buffer, &found)) == 0 &&
             found != nullptr) {
    home = found->pw_dir;
  }
  if (home.empty()) return "";
  return slash == word.npos ? home : home + std::string{word.substr(slash)};
}

// The files that the pattern `word` matches, as the shell expands it; where it matches none, the
// folder in which a match would have to be made. A relative pattern is matched in `folder`, whose
// own name is taken as it stands.
void AddMatches(std::string_view word, const std::string& folder, std::vector<std::string>& words) {
  const bool relative = !word.starts_with('/');
  std::string pattern;
  if (relative) {
    for (const char c : folder) {
      if (c == '\\' || kGlobs.find(c) != kGlobs.npos) pattern += '\\';
      pattern += c;
    }
    if (!pattern.ends_with('/')) pattern += '/';
  }
  pattern += word;
  glob_t matches{};
  if (glob(pattern.c_str(), 0, nullptr, &matches) == 0) {
    for (std::size_t index = 0; index < matches.gl_pathc; ++index) {
      words.emplace_back(matches.gl_pathv[index]);
    }
  } else if (const std::size_t end = word.rfind('/', word.find_first_of(kGlobs)); !relative) {
    words.emplace_back(end == 0 ? word.substr(0, 1) : word.substr(0, end));
  } else {
    const std::string above = folder.ends_with('/') ? folder : folder + '/';
    words.push_back(end == word.npos ? folder : above + std::string{word.substr(0, end)});
  }
  globfree(&matches);
}

void AddValueOf(std::string_view word, const std::string& folder, std::vector<std::string>& words) {
  if (const std::size_t equals = word.find('='); equals != word.npos) {
    if (equals + 1 < word.size()) AddForms(word.substr(equals + 1), folder, words);
  } else if (const std::size_t slash = word.find('/');
             word.starts_with('-') && slash != word.npos) {
    AddForms(word.substr(slash), folder, words);
  }
}

// Whether the shell would expand `word` as a pattern relative to its working folder `folder`: not
// a variable's or a status's "$?", nor the test command "[" or "[[".
bool IsRelativePattern(std::string_view word, const std::string& folder) {
  return !folder.empty() && !word.starts_with('~') && word.find('$') == word.npos && word != "[" &&
         word != "[[";
}

// `word`, then the other words that may name a file in it.
void AddForms(std::string_view word, const std::string& folder, std::vector<std::string>& words) {
  words.emplace_back(word);
  if (word.find_first_of(kQuotes) != word.npos) {
    std::string bare;
    for (const char c : word) {
      if (kQuotes.find(c) == kQuotes.npos) bare += c;
    }
    if (!bare.empty()) AddForms(bare, folder, words);
    return;
  }
  if (word.find_first_of(kShellOperators) != word.npos) {
    for (std::size_t from = word.find_first_not_of(kShellOperators); from != word.npos;) {
      const std::size_t end = word.find_first_of(kShellOperators, from);
      AddForms(word.substr(from, end == word.npos ? end : end - from), folder, words);
      from = end == word.npos ? end : word.find_first_not_of(kShellOperators, end);
    }
    return;
  }
  if (const std::string_view redirected = AfterRedirection(word); !redirected.empty()) {
    AddForms(redirected, folder, words);
    return;
  }
  AddValueOf(word, folder, words);
  if (word.find(kListSeparator) != word.npos && word.find('=') == word.npos) {
    for (std::size_t from = 0; from <= word.size();) {
      std::size_t end = word.find(kListSeparator, from);
      if (end == word.npos) end = word.size();
      const std::string_view part = word.substr(from, end - from);
      if (part.size() < word.size() && (part.starts_with('/') || part.starts_with('~'))) {
        AddForms(part, folder, words);
      }
      from = end + 1;
    }
  }
  if (const std::string home = WithHomeFolder(word); !home.empty()) {
    AddForms(home, folder, words);
  } else if (word.find_first_of(kGlobs) != word.npos &&
             (word.starts_with('/') || IsRelativePattern(word, folder))) {
    AddMatches(word, folder, words);
  }
}

}  // namespace

std::vector<std::string> FileWords(const std::vector<std::string>& arguments,
                                   const std::string& folder) {
  std::vector<std::string> words;
  for (const std::string& argument : arguments) {
    if (argument.empty()) continue;
    if (argument.find_first_of(kBlanks) == std::string::npos) {
      AddForms(argument, folder, words);
      continue;
    }
    words.push_back(argument);
    const std::string_view text = argument;
    for (std::size_t from = text.find_first_not_of(kBlanks); from != text.npos;) {
      const std::size_t end = text.find_first_of(kBlanks, from);
      AddForms(text.substr(from, end == text.npos ? end : end - from), folder, words);
      from = end == text.npos ? end : text.find_first_not_of(kBlanks, end);
    }
  }
  return words;
}

std::optional<std::string> NamedPath(const std::string& word, const std::string& folder) {
  if (word.starts_with('/')) return word;
  if (word.empty() || folder.empty()) return std::nullopt;
  std::string path = folder.ends_with('/') ? folder + word : folder + '/' + word;
  if (word.find('/') == std::string::npos && access(path.c_str(), F_OK) != 0) return std::nullopt;
  return path;
}

}  // namespace ZORInsIO
