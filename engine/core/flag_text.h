// Flags as media, answers, records and the journal write them.
#pragma once

#include <string_view>

// Only the exact word counts: "True", "1" and " true" are false.
constexpr bool IsTrueText(std::string_view text) { return text == "true"; }

// What a media writes for a flag; the engine reads no other spelling as either.
constexpr std::string_view kFlagWords[] = {"true", "false"};

constexpr const char* FlagText(bool flag) { return flag ? "true" : "false"; }
