// Plain listings of one folder.
//
// A listing gives bare names, hidden ones included, without "." and "..". They are the bytes on
// disk, sorted as such, so that whatever is built from a listing is reproducible.
#pragma once

#include <deque>
#include <string>

#include "system/result.h"

class VEKListValVEKUnicodeString;
class VEKUnicodeString;

struct VEKDirectory {
  std::deque<std::string> unread_names;
};

// Reads the whole folder. kOk, or kFail for any failure, also one partway through.
HRESULT VEKOpenDirectory(const std::string& path, VEKDirectory& directory);
// Gives the next name, or sets `at_end`. Always kOk.
HRESULT VEKReadDirectory(VEKDirectory& directory, std::string& name, bool& at_end);
void VEKCloseDirectory(VEKDirectory& directory);

// Replaces `names` with the whole listing, as multibyte text. kOk, or kFail for any failure.
HRESULT VEKListDirectory(const VEKUnicodeString& folder, VEKListValVEKUnicodeString& names);

// `folder` and `name` with a separator between them.
std::string VEKMakePath(const std::string& folder, const std::string& name);
