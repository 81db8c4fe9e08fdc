#include "doctools/lexiconjoin/command.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "doctools/lexiconjoin/glossary.h"
#include "platform/files/file.h"
#include "platform/files/folder.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/text/streams.h"
#include "setupbase/xml/outputter.h"
#include "setupbase/xml/parser.h"
#include "system/strings/string_list.h"

namespace lexiconjoin {
namespace {

constexpr char kUsage[] =
    "Usage :\nlexiconjoin PathDocLang\n"
    "PathDocLang : specifies root path for pathDoc/<Lang>\n"
    "For example: lexiconjoin  pathDoc/English\n";

// Ends the run.
struct Failure {
  ExitCode code;
  std::string message;
};

Failure CopyFailure(const std::string& from, const std::string& to, const std::string& reason) {
  return {ExitCode::kCannotCopy, "Cannot copy file " + from + " to " + to + '\n' + reason};
}

struct GlossaryFiles {
  std::string glossary;
  std::string master;
};

Modules InstalledModules(const std::string& folder) {
  VEKListValVEKUnicodeString names;
  if (Failed(VEKListDirectory(folder.c_str(), names))) {
    throw Failure{ExitCode::kCannotList, "Cannot list all directories under " + folder};
  }
  Modules modules;
  for (const VEKUnicodeString& entry : names) {
    const std::string name = entry.ConvertToChar();
    VEKFileInfo info;
    if (VEKGetFileInfo(VEKMakePath(folder, name), info) == 0 && info.IsDirectory()) {
      modules.insert(name);
    }
  }
  return modules;
}

std::shared_ptr<XML::Element> Parse(const GlossaryFiles& files, std::istream& input) try {
  auto root = XML::Parser{input}.Parse()->GetRootElement();
  if (!root) throw std::runtime_error{"No root element"};
  return root;
} catch (const std::exception& error) {
  throw Failure{ExitCode::kCannotParse,
                "Cannot parse file " + files.glossary + '\n' + error.what()};
}

// The master copy is never made twice and becomes the only whole glossary, so it is written only
// once the glossary is known to parse.
std::shared_ptr<XML::Element> CreateMaster(const GlossaryFiles& files) {
  const std::optional<std::string> text = ZORInsIO::ReadWholeFile(files.glossary);
  if (!text) throw std::runtime_error{ZORInsSys::GetErrnoMessage(errno)};
  std::istringstream input{*text};
  auto root = Parse(files, input);
  if (!ZORInsIO::ReplaceFile(files.master, *text)) {
    throw std::runtime_error{ZORInsSys::GetErrnoMessage(errno)};
  }
  return root;
}

std::shared_ptr<XML::Element> LoadMaster(const GlossaryFiles& files) try {
  // A master copy that is out of reach, behind a link perhaps, must not be replaced.
  if (ZORInsIO::GetTypeIfPresent(files.master)) {
    std::ifstream input = ZORInsIO::GetInputFileStream(files.master);
    return Parse(files, input);
  }
  return CreateMaster(files);
} catch (const std::exception& error) {
  throw CopyFailure(files.glossary, files.master, error.what());
}

void WriteGlossary(const GlossaryFiles& files, const XML::Element& root) {
  std::ostringstream text;
  XML::Outputter{}.ToFile(root, text);
  // Replacing needs only the folder's permission, and would pass over a write protection.
  const bool is_protected = _VEKFileAccess(files.glossary, W_OK) != 0 && errno != ENOENT;
  if (is_protected || !ZORInsIO::ReplaceFile(files.glossary, text.view())) {
    throw CopyFailure(files.master, files.glossary, ZORInsSys::GetErrnoMessage(errno));
  }
}

void RebuildGlossary(const ZORInsIO::Path& folder) {
  const Modules modules = InstalledModules(folder.GetPath());
  const GlossaryFiles files{(folder + "gloss_idx.xml").GetPath(),
                            (folder + "gloss_idx_All.xml").GetPath()};
  WriteGlossary(files, *FilterGlossary(*LoadMaster(files), modules));
}

}  // namespace

ExitCode Run(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) {
    std::cerr << "lexiconjoin : missing Doc path\n";
    std::cout << kUsage;
    return ExitCode::kMissingArgument;
  }
  if (arguments[1] == "-h") {
    std::cout << kUsage;
    return ExitCode::kSuccess;
  }
  try {
    RebuildGlossary(ZORInsIO::Path{arguments[1]});
    return ExitCode::kSuccess;
  } catch (const Failure& failure) {
    std::cerr << "lexiconjoin : " << failure.message << '\n';
    return failure.code;
  }
}

}  // namespace lexiconjoin
