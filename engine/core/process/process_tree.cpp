#include "engine/core/process/process_tree.h"

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "setupbase/io/whole_file.h"
#include "setupbase/text/strings.h"

namespace {

using ChildrenByParent = std::multimap<pid_t, pid_t>;

// The file reads "<pid> (<name>) <state> <parent> ...", and the name may hold any character.
std::optional<pid_t> ReadParent(const std::string& stat_file) {
  const std::string stat = ZORInsIO::ReadWholeFile(stat_file).value_or("");
  const std::size_t name_end = stat.rfind(')');
  if (name_end == stat.npos) return std::nullopt;
  char state = 0;
  pid_t parent = 0;
  if (!(std::istringstream{stat.substr(name_end + 1)} >> state >> parent)) return std::nullopt;
  return parent;
}

ChildrenByParent ListProcesses() {
  ChildrenByParent children;
  std::error_code error;
  for (std::filesystem::directory_iterator entry{"/proc", error}, end; !error && entry != end;
       entry.increment(error)) {
    const pid_t process = ZORInsString::ToInt(entry->path().filename(), 0);
    if (process <= 0) continue;
    if (const auto parent = ReadParent(entry->path() / "stat")) children.emplace(*parent, process);
  }
  return children;
}

void Kill(pid_t process, ChildrenByParent& children) {
  while (const auto child = children.extract(process)) Kill(child.mapped(), children);
  kill(process, SIGKILL);
}

}  // namespace

void KillProcessTree(pid_t root) {
  // Or a script would go on to its next command between its child's end and its own.
  kill(root, SIGSTOP);
  ChildrenByParent children = ListProcesses();
  Kill(root, children);
}
