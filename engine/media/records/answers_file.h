// Writes the administrator's answers back, in the form that --silent and --varxml read.
#pragma once

#include <map>
#include <string>

class ZORInsMedia;

// With `given_folders`, the folders that the administrator gave by variable name before a panel
// fixed them. Throws when the file cannot be written.
void WriteAnswersFile(const ZORInsMedia& media, const std::string& path,
                      const std::map<std::string, std::string>& given_folders = {});

// Merges the answers into a file that several media share; each entry says which of them it is for.
// Throws when the file is malformed. The installation does not need it, so a failed write is
// silent.
void UpdateSharedAnswersFile(const ZORInsMedia& media, const std::string& path);
