// Blocks of header lines, "Name: value", each ended by CR LF or a bare LF.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/result.h"

// Lower-cases the header names in place. The first of several lines is a status line, and stays.
void ZORArchKeyToLower(char* headers);

namespace http {

// Names match whole and in any case; values come without the blanks around them.
std::vector<std::string_view> HeaderValues(std::string_view block, std::string_view name);
std::optional<std::string_view> HeaderValue(std::string_view block, std::string_view name);
// Whether a header of that name holds the lower-case `word`, in any case.
bool HeaderMentions(std::string_view block, std::string_view name, std::string_view word);

void RemoveHeader(std::string& block, std::string_view name);

// Adds the CR LF ended lines of `text` to `block`. A line whose name (exactly so) the block already
// has only adds its value to that line, joined as the HeaderMode says.
HRESULT AddHeaders(std::string_view text, unsigned mode, std::string& block);

}  // namespace http
