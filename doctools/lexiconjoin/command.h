// lexiconjoin: cuts a documentation folder's glossary down to the modules that are installed.
//
// The first run saves gloss_idx.xml as the master copy gloss_idx_All.xml, which is never changed
// again. Every run rebuilds gloss_idx.xml from it, so references return with their module.
#pragma once

#include <string>
#include <vector>

namespace lexiconjoin {

enum class ExitCode {
  kSuccess = 0,
  kMissingArgument = 1,
  kCannotList = 2,
  kCannotCopy = 4,
  kCannotParse = 5,
};

// `arguments` starts with the program's name. A failure leaves the glossary as it was.
ExitCode Run(const std::vector<std::string>& arguments);

}  // namespace lexiconjoin
