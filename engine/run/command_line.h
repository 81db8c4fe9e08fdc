// The options that the engine takes from the process's command line.
#pragma once

#include <string>
#include <vector>

// An option that was not given is empty or false.
struct EngineCommandLine {
  std::string media_folder;          // -CDpath
  std::string intentions_file;       // --silent
  std::vector<std::string> answers;  // --var
  std::string answers_text_file;     // --varlist
  std::string answers_xml_file;      // --varxml
  std::string managed_target;        // --mgt
  std::string uninstalled_target;    // --uninst
  std::string cache_folder;          // --fill-cache
  std::string report_file;           // --xmlreport
  bool silent = false;               // --silent, --silentMode
  bool reconfigure = false;          // --reconfig

  // What is wrong with the line, for the administrator. `silent` is valid even then.
  std::string error;
};

// The first argument is the program. An option takes the next argument unless that is an option
// too, and the last of a repeated option wins, except for --var. The whole line is read even when
// it is wrong, so that `silent` holds.
EngineCommandLine ParseEngineCommandLine(const std::vector<std::string>& arguments);
