// The folders that a media names with ^p().
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Nothing for an unknown name. Case counts.
std::optional<std::string> FindNamedFolder(std::string_view name);
