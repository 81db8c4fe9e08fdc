// The rule that keeps a name from outside, such as a media's, within the folder it is meant for.
#pragma once

#include <optional>
#include <string>

#include "setupbase/io/path.h"

namespace ZORInsIO {

// `folder` + `name`, or nothing when the folder is empty, when the normalised name holds a ".."
// component, or when it names the folder itself. A leading '/' stays under the folder. Only the
// texts count: links to folders are the administrator's business.
std::optional<Path> JoinInside(const Path& folder, const std::string& name);

// Whether `name` stays inside whatever folder it is joined to, by the rule above.
bool StaysInside(const std::string& name);

// The reverse: the relative name, without a leading '/', that joins `folder` to give `path`.
std::optional<std::string> NameInside(const Path& folder, const Path& path);

}  // namespace ZORInsIO
