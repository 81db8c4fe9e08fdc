// The lists that the file actions keep beside the records, one entry a line, which only ever grow
// until they go: what a run made, saved or gave back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace list_file {

// Appends `lines` to the list at `path`, made private if it is missing; with `sync`, they are on
// disk before the call returns. Throws ZORInsException naming the list, the call that failed and
// the system's words for the error.
void Append(const std::string& path, std::string_view lines, bool sync);

// The content of the list at `path`, or nothing when it is missing. Any other failure throws
// ZORInsException naming the list, the call that failed and the system's words: a list that cannot
// be read must not pass for one that names nothing.
std::optional<std::string> Read(const std::string& path);

}  // namespace list_file
