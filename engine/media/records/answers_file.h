// Writes the administrator's answers back, in the form that --silent and --varxml read.
#pragma once

#include <string>

class ZORInsMedia;

// Neither file is needed to use the installation, so a failure to write one is not reported.

void WriteAnswersFile(const ZORInsMedia& media, const std::string& path);

// Merges the answers into a file that several media share; each entry says which of them it is for.
// Throws when the file is malformed.
void UpdateSharedAnswersFile(const ZORInsMedia& media, const std::string& path);
