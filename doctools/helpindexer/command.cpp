#include "doctools/helpindexer/command.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <string_view>

#include "doctools/helpindexer/indexes.h"
#include "platform/files/file.h"

namespace helpindexer {
namespace {

constexpr char kUsage[] =
    "Usage :\nhelpindexer Dir_online type [-rootIndexOnly]\n"
    "Dir_online       : specifies root path for online documentation\n"
    "type             : specifies type of file to create: doc, multimedia, techprod, pdf, list\n"
    "-rootIndexOnly   : if only root index folder is to be taken into account\n";

constexpr std::string_view kTypes[] = {"multimedia", "doc", "pdf",   "techprod",
                                       "list",       "qrb", "module"};
constexpr char kRootIndexOnly[] = "-rootIndexOnly";

enum Position { kFolder = 1, kType, kOption };

// Ends the run, with the usage text after the message.
struct Refusal {
  ExitCode code;
  std::string message;
};

void CheckFolder(const std::string& folder) {
  VEKFileInfo info;
  if (_VEKFileAccess(folder, F_OK) != 0 || VEKGetFileInfo(folder, info) != 0) {
    throw Refusal{ExitCode::kCannotAccess,
                  "helpindexer : Cannot access information on " + folder + "."};
  }
  if (!info.IsDirectory()) {
    throw Refusal{ExitCode::kNotAFolder, "helpindexer : " + folder + " is not a directory ."};
  }
}

void CheckType(const std::string& type) {
  if (std::ranges::find(kTypes, type) != std::end(kTypes)) return;
  std::string choices;
  for (const std::string_view choice : kTypes) choices.append(choices.empty() ? "" : ",") += choice;
  throw Refusal{ExitCode::kBadType,
                "Bad value for second paramater : " + type + "\nPossible values are: " + choices};
}

void CheckOption(const std::string& option) {
  if (option == kRootIndexOnly) return;
  throw Refusal{ExitCode::kBadOption, "Bad value for third paramater : " + option +
                                          "\nValue can only be " + kRootIndexOnly};
}

bool BuildRequestedFile(const std::vector<std::string>& arguments) {
  const auto given = std::ssize(arguments) - 1;
  if (given < kFolder || given > kOption) {
    throw Refusal{ExitCode::kBadArgumentCount, "Bad number of paramaters"};
  }
  std::string folder = arguments[kFolder];
  std::ranges::replace(folder, '\\', '/');
  CheckFolder(folder);
  const std::string type = given >= kType ? arguments[kType] : "";
  CheckType(type);

  std::cout << "helpindexer " << folder << ' ' << type << ' ';
  const bool root_index_only = given == kOption;
  if (root_index_only) {
    CheckOption(arguments[kOption]);
    std::cout << kRootIndexOnly << ' ';
  }
  std::cout << '\n';

  if (type == "list") return CreateInstalledListForToc(folder, folder + "/InstalledList.txt");
  return CreateIdxFileForSearch(folder, folder + '/' + type + "_idx.xml", type, root_index_only);
}

}  // namespace

ExitCode Run(const std::vector<std::string>& arguments) {
  if (arguments.size() == 2 && arguments.back() == "-h") {
    std::cerr << kUsage;
    return ExitCode::kSuccess;
  }
  try {
    return BuildRequestedFile(arguments) ? ExitCode::kSuccess : ExitCode::kCannotAccess;
  } catch (const Refusal& refusal) {
    std::cerr << refusal.message << '\n' << kUsage;
    return refusal.code;
  }
}

}  // namespace helpindexer
