// How the further media that this run launched have ended, for the finish panel.
#pragma once

#include <string>
#include <vector>

// One indented description for each launch. Engine thread only.
struct LaunchedMedia {
  static LaunchedMedia& GetInstance() {
    static LaunchedMedia instance;
    return instance;
  }

  std::vector<std::string> succeeded;
  std::vector<std::string> failed;
  std::vector<std::string> canceled;
};
