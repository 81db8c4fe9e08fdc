#include "engine/schema/families/database_versions.h"

#include <algorithm>
#include <sstream>

#include "engine/core/exception.h"
#include "engine/schema/families/family.h"
#include "setupbase/text/streams.h"
#include "setupbase/text/strings.h"

namespace {

using VersionMap = ZORInsKtsFamily_VersionInDB_List::VersionMap;

const std::string kPrintVersions =
    std::string{"print program "} + kts::kFamilyRegister + " select property.value";

ZORInsKtsCommand MakeQuery(const std::string& statement, const std::string& tool_folder,
                           const kts::SuperUser& user) {
  ZORInsKtsCommand command;
  command.SetExecutableDir(tool_folder);
  command.AddOptionT();
  command.SetContext(user.name, user.password);
  command.AddCommand({statement, statement});
  return command;
}

// Takes a line "<anything>property[<family>].value = <version>", in which none of the three is
// empty and each is as long as it can be. A regular expression would overflow the stack on a long
// line.
void ReadProperty(std::string_view line, VersionMap& versions) {
  constexpr std::string_view kOpening = "property[";
  constexpr std::string_view kClosing = "].value = ";
  if (line.empty()) return;
  const std::size_t closing = line.substr(0, line.size() - 1).rfind(kClosing);
  if (closing == std::string_view::npos || closing == 0) return;
  const std::size_t opening = line.substr(0, closing - 1).rfind(kOpening);
  if (opening == std::string_view::npos || opening == 0) return;
  const std::size_t name = opening + kOpening.size();
  versions.emplace(line.substr(name, closing - name),
                   ZORInsVersion{std::string{line.substr(closing + kClosing.size())}});
}

ZORInsVersion VersionIn(const VersionMap& versions, const std::string& family) {
  const auto found = versions.find(family);
  return found == versions.end() ? ZORInsVersion{"0"} : found->second;
}

}  // namespace

VersionMap ZORInsKtsFamily_VersionInDB_List::QueryVersionsInDB(const std::string& tool_folder,
                                                               const kts::SuperUser& user) {
  ZORInsKtsCommand query = MakeQuery("trace off; " + kPrintVersions, tool_folder, user);
  query.SetFailOnStderr();
  // The command has queued the reason.
  if (!IsSuccess(query.Run())) throw ZORInsError::Exception{"", kFamiliesModule.Error()};

  VersionMap versions;
  std::istringstream output{query.GetStdout()};
  for (std::string line; ZORInsIO::GetLine(output, line);) ReadProperty(line, versions);
  return versions;
}

ZORInsVersion ZORInsKtsFamily_VersionInDB_List::QueryHighestGAVersion(
    const std::string& tool_folder, const kts::SuperUser& user) {
  ZORInsKtsCommand query = MakeQuery(kPrintVersions + " dump", tool_folder, user);
  std::string values = IsSuccess(query.Run()) ? query.GetStdout() : "";
  ZORInsString::ReplaceAll(values, "\r\n", "");
  std::erase(values, '\n');

  ZORInsVersion highest;
  for (const std::string& value : ZORInsString::Split(values, ',', /*keep_empty=*/false)) {
    highest = std::max(highest, ZORInsVersion{value});
  }
  return GAVersionOf(highest);
}

void ZORInsKtsFamily_VersionInDB_List::LoadFromDB(const std::vector<std::string>& families,
                                                  const std::string& tool_folder,
                                                  const kts::SuperUser& user) {
  const VersionMap in_database = QueryVersionsInDB(tool_folder, user);
  for (const std::string& family : families) SetVersion(family, VersionIn(in_database, family));
}

ZORInsVersion ZORInsKtsFamily_VersionInDB_List::GetVersion(const std::string& family) const {
  return VersionIn(versions_, family);
}
