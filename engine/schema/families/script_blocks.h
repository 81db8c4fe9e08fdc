// The pieces of Tcl from which the family script is put together.
//
// The uneven blanks after "kts" show how the statements nest. Every inserted value is escaped.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace XML {
class Element;
}

// Command files that the media wants run before or after the families.
struct ZORInsKtsCmdsBlock {
  std::string name;
  bool transaction = true;
  bool promoteUser = false;
  std::vector<std::string> commands;  // Relative to the scripts folder.
};

namespace kts {

// The program object of the database that has one property for each installed family.
inline constexpr char kFamilyRegister[] = "eTrambleKTSFamilies.tcl";
// The script's head sets the two Tcl variables, so that no block holds the password.
inline constexpr char kSuperUserContext[] =
    "set context user \"$SuperUserCreator\" password \"$SuperUserPwd\"";

enum class Release { kGA, kHotFix };

struct BlockSettings {
  bool transaction;
  bool promote_user;
  std::string vault;
  std::string scripts_folder;
};

struct Blocks {
  void Append(const Blocks& more);

  std::vector<std::string> texts;  // Each ends with a line feed.
  std::vector<std::string> files;  // That the texts run, in that order.
};

// Prints a line that the query-tool action takes for progress. `fields` is Tcl already.
std::string ProgressLine(const std::string& fields);

// Runs the scripts of a GA section in one transaction, or those of a hot-fix level in one each.
Blocks WriteScriptBlock(const XML::Element& section, const BlockSettings& settings,
                        Release release);

// Puts `work` between its progress lines, and has the database record the version after it.
Blocks AnnounceAndRegister(const std::string& family, const std::string& version,
                           const Blocks& work);

// The blocks of one side, "prepend" or "append", by rank.
Blocks WriteCommandBlocks(const std::map<int, ZORInsKtsCmdsBlock>& blocks, const std::string& side,
                          const std::string& scripts_folder);

}  // namespace kts
