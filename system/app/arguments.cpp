#include "system/app/arguments.h"

#include <fcntl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/descriptor.h"
#include "system/strings/ascii_string.h"
#include "system/strings/unicode_string.h"

namespace {

using Arguments = std::span<const char* const>;

struct Entry {
  std::optional<std::string> value;  // UTF-8.
  ZORSysArgumentOrigin origin = kArgumentFromCommandLine;
};

using Table = std::map<std::string, Entry, std::less<>>;

struct Process {
  // Setting up the code page comes here for the installation path: convert no text under the lock.
  std::shared_mutex mutex;
  std::optional<Table> table;
  bool table_built = false;
  std::string command_line;
  std::vector<const char*> arguments;  // Into `command_line`, with a final null; empty until read.
};

// Never destroyed: other threads and exit handlers may still ask.
Process& TheProcess() {
  static Process& process = *new Process;
  return process;
}

// The options whose value is the next argument.
struct ValueOption {
  std::string_view name;
  bool matches_as_prefix = false;
};

constexpr ValueOption kValueOptions[] = {
    {"object"},    {"serviceId"},   {"objectType"}, {"file"}, {"e"},
    {"Url"},       {"Sli"},         {"Cas"},        {"Ctx"},  {"workbench", true},
    {"env", true}, {"direnv", true}};

const ValueOption* FindValueOption(std::string_view name) {
  for (const ValueOption& option : kValueOptions) {
    if (option.matches_as_prefix ? name.starts_with(option.name) : name == option.name) {
      return &option;
    }
  }
  return nullptr;
}

// The value of "-e" goes on to the next argument that begins with a dash or a backslash.
std::string JoinCommand(Arguments words) {
  std::string command = words.front();
  for (const std::string_view word : words.subspan(1)) {
    if (word.starts_with('-') || word.starts_with('\\')) break;
    command.append(" ").append(word);
  }
  return command;
}

// Enters the argument that stands first, unless its name is taken. Answers how many it used.
std::size_t EnterArgument(Arguments rest, Table& table) {
  const auto enter = [&](std::string_view name, auto... value) {
    table.emplace(name, Entry{std::move(value)...});
  };
  std::string_view argument = rest.front();
  if (argument == "/regserver" || argument == "/unregserver") enter(argument.substr(1));
  if (!argument.starts_with('-')) return 1;
  argument.remove_prefix(1);
  if (const ValueOption* option = FindValueOption(argument); option && rest.size() > 1) {
    enter(option->name, option->name == "e" ? JoinCommand(rest.subspan(1)) : rest[1]);
    return 2;
  }
  if (argument.starts_with('-')) argument.remove_prefix(1);
  if (const std::size_t equals = argument.find('='); equals != argument.npos) {
    enter(argument.substr(0, equals), std::string{argument.substr(equals + 1)});
  } else {
    enter(argument);
  }
  return 1;
}

void BuildTableOnce(Process& process, Arguments arguments) {
  if (std::exchange(process.table_built, true)) return;
  Table& table = process.table.emplace();
  arguments = {arguments.begin(), std::ranges::find(arguments, nullptr)};
  for (std::size_t i = 1; i < arguments.size();) i += EnterArgument(arguments.subspan(i), table);
}

// Empty when it cannot be read.
std::string ReadCommandLine() {
  return ZORSysDescriptor::Open("/proc/self/cmdline", O_RDONLY).ReadToEnd().value_or("");
}

void ReadArguments(Process& process) {
  const std::string& text = process.command_line = ReadCommandLine();
  if (text.empty()) return;
  for (std::size_t at = 0; at < text.size(); at += std::string_view{&text[at]}.size() + 1) {
    process.arguments.push_back(&text[at]);
  }
  BuildTableOnce(process, process.arguments);
  process.arguments.push_back(nullptr);
}

HRESULT FindEntry(const char* name, Entry& entry) {
  Process& process = TheProcess();
  const std::shared_lock lock{process.mutex};
  if (!process.table) return kFail;
  const auto found = name ? process.table->find(name) : process.table->end();
  if (found == process.table->end()) return kNotFound;
  entry = found->second;
  return kOk;
}

// The caller holds the lock for writing.
Table& TableToChange(Process& process) {
  return process.table ? *process.table : process.table.emplace();
}

}  // namespace

void ZORSysGetProcessArguments(int& count, const char* const*& arguments) {
  Process& process = TheProcess();
  const std::lock_guard lock{process.mutex};
  if (process.arguments.empty()) ReadArguments(process);
  const bool read = !process.arguments.empty();
  count = read ? static_cast<int>(process.arguments.size()) - 1 : 0;
  arguments = read ? process.arguments.data() : nullptr;
}

VEKUnicodeString* ZORSysGetProcessArgumentsAsUnicode(int& count) {
  const char* const* arguments = nullptr;
  ZORSysGetProcessArguments(count, arguments);
  if (count == 0) return nullptr;
  auto* strings = new VEKUnicodeString[count];
  std::copy_n(arguments, count, strings);
  return strings;
}

void ZORSysInitAppArguments(int count, const char* const* arguments) {
  const std::lock_guard lock{TheProcess().mutex};
  BuildTableOnce(TheProcess(), arguments && count > 0 ? Arguments(arguments, count) : Arguments{});
}

HRESULT ZORSysGetAppArgument(const char* name, int& kind, int& origin, VEKUnicodeString& value) {
  Entry entry;
  if (const HRESULT result = FindEntry(name, entry); Failed(result)) return result;
  kind = entry.value ? kArgumentWithValue : kArgumentFlag;
  origin = entry.origin;
  if (entry.value) value = VEKUnicodeString::FromUTF8(*entry.value);
  return kOk;
}

HRESULT ZORSysGetAppArgument(const char* name, int& kind, int& origin, VEKString& value) {
  VEKUnicodeString text;
  const HRESULT result = ZORSysGetAppArgument(name, kind, origin, text);
  if (Succeeded(result) && kind == kArgumentWithValue) value = VEKString{text};
  return result;
}

HRESULT ZORSysGetAppArgument(const char* name, int& kind, VEKUnicodeString& value) {
  int origin = 0;
  return ZORSysGetAppArgument(name, kind, origin, value);
}

HRESULT ZORSysGetAppArgument(const char* name, int& kind, VEKString& value) {
  int origin = 0;
  return ZORSysGetAppArgument(name, kind, origin, value);
}

HRESULT ZORSysSetAppArgument(const char* name, const VEKUnicodeString* value) {
  if (!name) return kFail;
  Entry entry{value ? std::optional{value->ToUTF8()} : std::nullopt, kArgumentFromProgram};
  const std::lock_guard lock{TheProcess().mutex};
  TableToChange(TheProcess()).insert_or_assign(name, std::move(entry));
  return kOk;
}

HRESULT ZORSysSetAppArgument(const char* name, const VEKString& value) {
  const VEKUnicodeString text = VEKUnicodeString::FromMultiByte(value.AsBytes());
  return ZORSysSetAppArgument(name, &text);
}

HRESULT ZORSysRemoveAppArgument(const char* name) {
  const std::lock_guard lock{TheProcess().mutex};
  return name && TableToChange(TheProcess()).erase(name) > 0 ? kOk : kFail;
}
