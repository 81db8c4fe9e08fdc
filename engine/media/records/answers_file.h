// Writes the administrator's answers back, in the form that --silent and --varxml read.
#pragma once

#include <string>

class ZORInsMedia;

// Throws when the file cannot be written.
void WriteAnswersFile(const ZORInsMedia& media, const std::string& path);

// Merges the answers into a file that several media share; each entry says which of them it is for.
// Throws when the file is malformed. The installation does not need it, so a failed write is
// silent.
void UpdateSharedAnswersFile(const ZORInsMedia& media, const std::string& path);
