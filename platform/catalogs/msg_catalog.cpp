#include "platform/catalogs/msg_catalog.h"

#include <charconv>
#include <cstddef>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/catalogs/shipped_catalogs.h"
#include "platform/environment/environment.h"

namespace {

using Texts = std::unordered_map<std::string, std::string>;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string Unescape(std::string_view written) {
  constexpr std::string_view kLetters = "nt\\";
  constexpr std::string_view kMeanings = "\n\t\\";
  std::string text;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const bool may_escape = written[i] == '\\' && i + 1 < written.size();
    const std::size_t escape = may_escape ? kLetters.find(written[i + 1]) : kLetters.npos;
    if (escape == kLetters.npos) {
      text += written[i];
    } else {
      text += kMeanings[escape];
      ++i;
    }
  }
  return text;
}

void AddMissingTexts(std::istream&& catalog, Texts& texts) {
  for (std::string buffer; std::getline(catalog, buffer);) {
    std::string_view line = buffer;
    if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (line.starts_with('#') || equals == line.npos) continue;
    texts.emplace(line.substr(0, equals), Unescape(line.substr(equals + 1)));
  }
}

Texts LoadCatalog(const std::string& name, const std::string& search_path) {
  Texts texts;
  std::istringstream folders{search_path};
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty()) AddMissingTexts(std::ifstream{folder + '/' + name + ".msg"}, texts);
  }
  AddMissingTexts(std::istringstream{std::string{GetShippedCatalog(name)}}, texts);
  return texts;
}

// Read once for each search path. The result never changes or moves, so reading it takes no lock.
const Texts& GetCatalog(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::string>, Texts> catalogs;

  const std::string search_path = VEKGetEnv("VEKMsgCatalogPath").value_or("");
  const std::lock_guard lock{mutex};
  const auto [entry, is_new] = catalogs.try_emplace({name, search_path});
  if (is_new) entry->second = LoadCatalog(name, search_path);
  return entry->second;
}

// Takes the "{n}" that `rest` begins with and gives n. Gives 0, and takes nothing, unless n is one
// of the `count` parameters.
std::size_t TakePlaceholder(std::string_view& rest, std::size_t count) {
  if (!rest.starts_with('{')) return 0;
  std::size_t number = 0;
  const char* const end = rest.data() + rest.size();
  const std::string_view behind{std::from_chars(rest.data() + 1, end, number).ptr, end};
  if (number == 0 || number > count || !behind.starts_with('}')) return 0;
  rest = behind.substr(1);
  return number;
}

// One pass: a parameter that looks like a placeholder stays as it is.
std::string Substitute(std::string_view rest, std::span<const std::string> parameters) {
  std::string text;
  while (!rest.empty()) {
    if (const std::size_t number = TakePlaceholder(rest, parameters.size())) {
      text += parameters[number - 1];
    } else {
      text += rest.front();
      rest.remove_prefix(1);
    }
  }
  return text;
}

}  // namespace

std::string VEKMsgCatalog::BuildMessage(const std::string& catalog, const std::string& key,
                                        std::span<const std::string> parameters,
                                        const std::string& default_text) {
  const Texts& texts = GetCatalog(catalog);
  const auto found = texts.find(key);
  return found == texts.end() ? default_text : Substitute(found->second, parameters);
}
