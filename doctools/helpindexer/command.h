// helpindexer: builds a search index, or the list of installed folders, of the documentation.
#pragma once

#include <string>
#include <vector>

namespace helpindexer {

enum class ExitCode {
  kSuccess = 0,
  kBadArgumentCount = 2,
  kCannotAccess = 4,  // The folder, or any file that is read or written in it.
  kNotAFolder = 5,
  kBadType = 6,
  kBadOption = 7,
};

// `arguments` starts with the program's name.
ExitCode Run(const std::vector<std::string>& arguments);

}  // namespace helpindexer
