// Keeps a name that comes from a media, a record or an archive inside its folder.
#pragma once

#include <optional>
#include <string>

#include "setupbase/io/path.h"

// `folder` joined with `name`. Nothing when the folder is empty, or when the name, once normalised,
// has a ".." component or names the folder itself. A leading slash is legal and stays inside. Only
// the text is examined: links within the folder are the administrator's, and are followed.
std::optional<ZORInsIO::Path> JoinInside(const ZORInsIO::Path& folder, const std::string& name);
