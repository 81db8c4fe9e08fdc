#include "system/trace/configuration.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "system/app/command_line.h"
#include "system/trace/trace_folder.h"

namespace {

using Settings = ZORSysTraceSettings;

constexpr std::size_t kMaxDestinations = 16;
constexpr std::size_t kMaxDestinationName = 63;
constexpr std::size_t kMaxTracesPerDestination = 64;
constexpr int kMaxRingSize = 8192;

constexpr std::string_view kLineSeparators = ",;:|";
constexpr std::string_view kWordSeparators = " ,;:|";
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::vector<std::string_view> NonEmptyPieces(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  for (std::size_t start, end = 0;
       (start = text.find_first_not_of(separators, end)) != text.npos;) {
    end = text.find_first_of(separators, start);
    pieces.push_back(text.substr(start, end - start));
  }
  return pieces;
}

// 0 when the text does not begin with a number of that type.
template <typename Number>
Number LeadingNumber(std::string_view text) {
  Number number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

struct LongOption {
  std::vector<std::string> Values() const {
    std::vector<std::string> values;
    for (auto slot = first_value; std::ssize(values) < count - 1; ++slot) {
      const char* argument = *slot;
      const bool is_short_option = argument[0] == '-' && !std::isdigit(argument[1] & UCHAR_MAX);
      if (!is_short_option) values.emplace_back(argument);
    }
    return values;
  }

  std::uint64_t Number() const {
    return first_value ? LeadingNumber<std::uint64_t>(*first_value) : 0;
  }

  const char* const* first_value = nullptr;
  int count = 0;
};

// What a line of the long form asks for, or nothing when the line is not of that form.
std::optional<Settings> ParseLongLine(std::string_view line) {
  line = line.substr(0, line.find_last_not_of(kWhiteSpace) + 1);
  const std::vector<std::string> words = ZORSysEnvironSplitCommandLine("_ " + std::string{line});
  std::vector<const char*> arguments;
  for (const std::string& word : words) arguments.push_back(word.c_str());

  LongOption names, file, local_time, rotation_count, rotation_size;
  const ZORSysEnvironCommandLongOptionStructA long_options[] = {
      {"name", kOptionWithValues, &names.first_value, &names.count},
      {"file", kOptionWithValues, &file.first_value, &file.count},
      {"local-time", kOptionFlag, &local_time.first_value, &local_time.count},
      {"rotate-file-count", kOptionWithValues, &rotation_count.first_value, &rotation_count.count},
      {"rotate-file-size", kOptionWithValues, &rotation_size.first_value, &rotation_size.count},
      {}};
  int to_output = 0, to_error = 0, inactive = 0, failing_index = 0;
  const ZORSysEnvironCommandShortOptionStruct short_options[] = {
      {'o', &to_output}, {'e', &to_error}, {'n', &inactive}, {}};
  if (ZORSysEnvironParseCommandOptionA(static_cast<int>(arguments.size()), arguments.data(),
                                       long_options, short_options, &failing_index) != 0)
    return std::nullopt;
  if (!names.first_value || !(to_output || to_error || file.Values().size() == 1))
    return std::nullopt;

  return Settings{.name = to_output  ? Settings::kStandardOutput
                          : to_error ? Settings::kStandardError
                                     : *file.first_value,
                  .trace_names = names.Values(),
                  .active = !inactive,
                  .local_time = local_time.count > 0,
                  .rotation_size = rotation_size.Number(),
                  .rotation_count = rotation_count.Number()};
}

// The destination that a line of the short form names.
std::optional<Settings> FindShortDestination(std::string_view line) {
  for (std::size_t dash; (dash = line.find('-')) != line.npos && dash + 1 < line.size();) {
    line.remove_prefix(dash + 1);
    const int letter = std::toupper(line.front() & UCHAR_MAX);
    if (letter == 'E') return Settings{.name = Settings::kStandardError};
    if (letter == 'O') return Settings{.name = Settings::kStandardOutput};
    if (letter == 'F' || letter == 'S') {
      const std::string_view word = line.substr(0, line.find_first_of(kWhiteSpace));
      return Settings{.name = std::string{word.substr(1, kMaxDestinationName)},
                      .is_system_log = letter == 'S'};
    }
  }
  return std::nullopt;
}

void ApplyShortOption(std::string_view word, Settings& settings) {
  if (word.starts_with("--local-time")) settings.local_time = true;
  if (word.starts_with("-N")) settings.active = false;

  const int number = word.size() > 2 ? LeadingNumber<int>(word.substr(2)) : 0;
  if (number == 0) return;
  if (word.starts_with("-I")) settings.lower_level = std::max(number, 0);
  if (word.starts_with("-L")) settings.upper_level = std::min(number, Settings::kLevelLimit);
  if (word.starts_with("-M")) settings.ring_size = std::clamp(number, 0, kMaxRingSize);
}

bool IsOptionFileName(const std::filesystem::path& path) {
  const std::string name = path.filename();
  const auto begins_with = [&name](const char* prefix) {
    return strncasecmp(name.c_str(), prefix, std::strlen(prefix)) == 0;
  };
  return (begins_with("OPFILE.") || begins_with(".option")) && name.back() >= '1' &&
         name.back() <= '9';
}

std::string OptionFolder() {
  const char* folder = std::getenv("VEKTraDecDir");
  if (!folder || std::strlen(folder) >= PATH_MAX) folder = std::getenv("HOME");
  return WithFinalSlash(folder ? folder : "/tmp");
}

}  // namespace

bool ZORSysTraceSettings::Holds(std::string_view trace_name) const {
  return std::ranges::find(trace_names, trace_name) != trace_names.end();
}

ZORSysTraceConfiguration::ZORSysTraceConfiguration()
    : destinations_{{.name = Settings::kCommonOutput, .trace_names = {kCommonTraceName}}} {}

void ZORSysTraceConfiguration::Read(const char* short_line) {
  if (short_line && AddShortLine(short_line)) return;
  const char* const lines = std::getenv("ZORSysTrace");
  if (lines && AddLines(lines)) return;
  AddOptionFiles(OptionFolder());
}

bool ZORSysTraceConfiguration::AddShortLine(std::string_view line) {
  const std::optional<Settings> named = FindShortDestination(line);
  Settings* const destination = named ? FindOrAdd(named->name, named->is_system_log) : nullptr;
  if (!destination) return false;

  bool all_routed = true;
  for (const std::string_view word : NonEmptyPieces(line, kWordSeparators)) {
    if (word.starts_with('-')) {
      ApplyShortOption(word, *destination);
    } else if (!Route(word, *destination)) {
      all_routed = false;
    }
  }
  return all_routed;
}

bool ZORSysTraceConfiguration::AddLines(std::string_view lines) {
  for (const std::string_view line : NonEmptyPieces(lines, kLineSeparators))
    if (!AddLine(line)) return false;
  return !lines.empty();
}

void ZORSysTraceConfiguration::AddOptionFiles(const std::string& folder) {
  for (const std::string& path : ListTraceFolder(folder)) {
    if (!IsOptionFileName(path)) continue;
    const std::string text = OpenOptionFile(path).ReadToEnd().value_or("");
    for (const std::string_view line : NonEmptyPieces(text, "\n")) AddShortLine(line);
  }
}

bool ZORSysTraceConfiguration::AddLine(std::string_view line) {
  // A long line that cannot be applied is not tried as a short one, where "--file" would name a
  // file "ile".
  const std::optional<Settings> wanted = ParseLongLine(line);
  if (!wanted) return AddShortLine(line);

  Settings* const destination = FindOrAdd(wanted->name);
  if (!destination) return false;
  for (const std::string& trace_name : wanted->trace_names)
    if (!Route(trace_name, *destination)) return false;
  destination->active &= wanted->active;
  destination->local_time |= wanted->local_time;
  if (wanted->rotation_size > 0) destination->rotation_size = wanted->rotation_size;
  if (wanted->rotation_count > 0) destination->rotation_count = wanted->rotation_count;
  return true;
}

Settings* ZORSysTraceConfiguration::FindOrAdd(std::string_view name, bool is_system_log) {
  const auto found = std::ranges::find(destinations_, name, &Settings::name);
  if (found != destinations_.end()) return &*found;
  if (name.size() > kMaxDestinationName || destinations_.size() == kMaxDestinations) return nullptr;
  destinations_.push_back({.name = std::string{name}, .is_system_log = is_system_log});
  return &destinations_.back();
}

bool ZORSysTraceConfiguration::Route(std::string_view trace_name, Settings& destination) {
  for (const Settings& candidate : destinations_)
    if (candidate.Holds(trace_name)) return &candidate == &destination;
  if (destination.trace_names.size() == kMaxTracesPerDestination) return false;
  destination.trace_names.emplace_back(trace_name);
  return true;
}
