#include "engine/run/command_line.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "engine/core/passwords.h"

namespace {

using Line = EngineCommandLine;

struct Option {
  std::string_view name;
  bool Line::*flag = nullptr;
  std::string Line::*value = nullptr;
  std::vector<std::string> Line::*values = nullptr;
  const char* when_missing = nullptr;  // Null for an option without a parameter.
  // An empty target would stand for no option at all, and the run become another kind.
  bool refuses_empty = false;
};

constexpr Option kOptions[] = {
    {.name = "-CDpath",
     .value = &Line::media_folder,
     .when_missing = "Parameter required after -CDpath."},
    {.name = "--silent",
     .flag = &Line::silent,
     .value = &Line::intentions_file,
     .when_missing = "Please indicate the path of the UserIntentions file."},
    {.name = "--silentMode", .flag = &Line::silent},
    {.name = "--var", .values = &Line::answers, .when_missing = "--var needs a parameter."},
    {.name = "--varlist",
     .value = &Line::answers_text_file,
     .when_missing = "--varlist needs a parameter."},
    {.name = "--varxml",
     .value = &Line::answers_xml_file,
     .when_missing = "--varxml needs a parameter."},
    {.name = "--reconfig", .flag = &Line::reconfigure},
    {.name = "--mgt",
     .value = &Line::managed_target,
     .when_missing = "Please indicate the path to analyse with Software Management.",
     .refuses_empty = true},
    {.name = "--uninst",
     .value = &Line::uninstalled_target,
     .when_missing = "Please indicate the path to uninstall.",
     .refuses_empty = true},
    {.name = "--fill-cache",
     .value = &Line::cache_folder,
     .when_missing = "Please indicate the path of the cache folder."},
    {.name = "--xmlreport",
     .value = &Line::report_file,
     .when_missing = "--xmlreport needs a parameter."},
};

int CountExclusiveOptions(const Line& line) {
  return !line.answers_xml_file.empty() + line.reconfigure + !line.managed_target.empty() +
         !line.uninstalled_target.empty();
}

}  // namespace

EngineCommandLine ParseEngineCommandLine(const std::vector<std::string>& arguments) {
  Line line;
  std::string unknown;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const Option* option = std::ranges::find(kOptions, arguments[index], &Option::name);
    if (option == std::end(kOptions)) {
      unknown += '\n' + HideAssignedValue(arguments[index]);
      continue;
    }
    if (option->flag) line.*option->flag = true;
    if (!option->when_missing) continue;
    // An option in the place of the parameter is a parameter left out. The rest is still read,
    // since a silent run, wherever its flag stands, must not be asked about its own command line.
    const bool left_out =
        ++index == arguments.size() ||
        std::ranges::find(kOptions, arguments[index], &Option::name) != std::end(kOptions);
    if (left_out || (option->refuses_empty && arguments[index].empty())) {
      if (line.error.empty()) line.error = std::string{"Invalid command. "} + option->when_missing;
      if (left_out) --index;
      continue;
    }
    if (option->value) line.*option->value = arguments[index];
    if (option->values) (line.*option->values).push_back(arguments[index]);
  }

  // The first fault of the line is the one told.
  if (!line.error.empty()) return line;
  if (!unknown.empty()) {
    line.error = "Unknown parameter(s):" + unknown;
  } else if (CountExclusiveOptions(line) > 1) {
    line.error = "Incorrect command line. Some parameters cannot be used together.";
  }
  return line;
}
