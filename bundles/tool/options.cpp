#include "bundles/tool/options.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>

#include "bundles/trace.h"
#include "system/app/command_line.h"

namespace {

constexpr std::string_view kLetters = "hbpumcefgsv";
constexpr std::string_view kCommandLetters = "hbpum";

// The flags that have a long form too.
constexpr struct {
  char letter;
  const char* name;
} kFlags[] = {{'c', "compress"}, {'e', "expansion"}, {'f', "force"},    {'h', "help"},
              {'s', "simul"},    {'v', "verbose"},   {'m', "modernize"}};

constexpr const char* kValueOptions[] = {"marker-file", "from-dir",   "from-file", "to-file",
                                         "to-dir",      "to-dir-bin", "name",      "search-order"};

bool IsValue(std::string_view argument) {
  return !argument.starts_with('-') ||
         (argument.size() > 1 && std::isdigit(static_cast<unsigned char>(argument[1])));
}

// Which options were given, by letter and by name.
class GivenOptions {
 public:
  // The argument that does not fit, or null.
  const char* Parse(int argc, char** argv) {
    std::vector<ZORSysEnvironCommandShortOptionStruct> short_table;
    for (const char letter : kLetters) short_table.push_back({letter, &by_letter_[letter]});
    short_table.emplace_back();

    std::vector<ZORSysEnvironCommandLongOptionStructA> long_table;
    const auto declare = [&](const char* name, int kind) {
      long_table.push_back({name, kind, &by_name_[name].first_value, &by_name_[name].count});
    };
    for (const auto& flag : kFlags) declare(flag.name, kOptionFlag);
    for (const char* name : kValueOptions) declare(name, kOptionWithValues);
    long_table.emplace_back();

    int failing = 0;
    if (ZORSysEnvironParseCommandOptionA(argc, argv, long_table.data(), short_table.data(),
                                         &failing) != 0)
      return failing < argc ? argv[failing] : "";
    // The parser lets an option stand last without its value.
    const auto lacks_value = [this](const char* name) { return by_name_.at(name).count == 1; };
    return std::ranges::any_of(kValueOptions, lacks_value) ? argv[argc - 1] : nullptr;
  }

  bool HasLetter(char letter) const { return by_letter_.at(letter) > 0; }
  bool HasName(std::string_view name) const { return by_name_.at(name).count > 0; }

  bool HasFlag(char letter) const {
    const auto* flag = std::ranges::find(kFlags, letter, [](auto entry) { return entry.letter; });
    return HasLetter(letter) || HasName(flag->name);
  }

  const char* Value(std::string_view name) const {
    return HasName(name) ? *by_name_.at(name).first_value : nullptr;
  }

  // Short options may stand between the values.
  std::vector<const char*> Values(std::string_view name) const {
    const LongOption& option = by_name_.at(name);
    std::vector<const char*> values;
    for (auto argument = option.first_value; std::ssize(values) < option.count - 1; ++argument)
      if (IsValue(*argument)) values.push_back(*argument);
    return values;
  }

 private:
  struct LongOption {
    const char* const* first_value = nullptr;
    int count = 0;
  };

  std::map<char, int> by_letter_;
  std::map<std::string_view, LongOption> by_name_;
};

std::optional<ToolOptions::Command> ChooseCommand(const GivenOptions& given,
                                                  const BundleTrace& trace) {
  char chosen = 0;
  for (const char letter : kCommandLetters) {
    if (!given.HasLetter(letter)) continue;
    if (chosen != 0) {
      trace.Error(Here{}, "!!! Incompatible options ('%c' <--> '%c') !!!", chosen, letter);
      return std::nullopt;
    }
    chosen = letter;
  }
  if (given.HasName("help")) return ToolOptions::Command::kHelp;
  if (chosen == 0 && given.HasName("modernize")) return ToolOptions::Command::kModernize;
  return ToolOptions::Command{chosen};
}

}  // namespace

std::optional<ToolOptions> ToolOptions::Parse(int argc, char** argv, const BundleTrace& trace) {
  GivenOptions given;
  if (const char* bad = given.Parse(argc, argv)) {
    trace.Error(Here{}, "!!! Bad option '%s' !!!", bad);
    return std::nullopt;
  }
  const std::optional<Command> command = ChooseCommand(given, trace);
  if (!command) return std::nullopt;
  for (const auto& [letter, name] : kFlags)
    if (given.HasLetter(letter) && given.HasName(name))
      trace.Warning("Short and long options called ('-%c', '--%s')", letter, name);

  return ToolOptions{.command = *command,
                     .compress = given.HasFlag('c'),
                     .expansion = given.HasFlag('e'),
                     .force = given.HasFlag('f'),
                     .simul = given.HasFlag('s'),
                     .verbose = given.HasFlag('v'),
                     .marker_file = given.Value("marker-file"),
                     .from_dir = given.Value("from-dir"),
                     .from_file = given.Value("from-file"),
                     .to_file = given.Value("to-file"),
                     .to_dir = given.Value("to-dir"),
                     .to_dir_bin = given.Value("to-dir-bin"),
                     .name = given.Value("name"),
                     .search_order = given.Values("search-order")};
}
