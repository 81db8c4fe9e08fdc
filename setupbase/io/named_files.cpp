#include "setupbase/io/named_files.h"

#include <unistd.h>

#include <string_view>

namespace ZORInsIO {
namespace {

constexpr std::string_view kBlanks = " \t\n";

void AddValueOf(std::string_view word, std::vector<std::string>& words) {
  if (const std::size_t equals = word.find('='); equals != word.npos) {
    if (equals + 1 < word.size()) words.emplace_back(word.substr(equals + 1));
  } else if (const std::size_t slash = word.find('/');
             word.starts_with('-') && slash != word.npos) {
    words.emplace_back(word.substr(slash));
  }
}

}  // namespace

std::vector<std::string> FileWords(const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  for (const std::string& argument : arguments) {
    if (argument.empty()) continue;
    words.push_back(argument);
    if (argument.find_first_of(kBlanks) == std::string::npos) {
      AddValueOf(argument, words);
      continue;
    }
    const std::string_view text = argument;
    for (std::size_t from = text.find_first_not_of(kBlanks); from != text.npos;) {
      const std::size_t end = text.find_first_of(kBlanks, from);
      const std::string_view word = text.substr(from, end == text.npos ? end : end - from);
      words.emplace_back(word);
      AddValueOf(word, words);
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
