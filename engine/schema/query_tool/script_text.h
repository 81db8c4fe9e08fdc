// How values go into the query tool's statements and into Tcl without becoming code, and how such
// scripts reach the disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kts {

// What the tool's statements show in place of the super-user's password.
inline constexpr char kMaskedPassword[] = "********";

// A line of the tool's output that begins with this reports progress; tabs separate its fields.
inline constexpr char kProgressMarker[] = "### ZORInstaller ###";

enum class Quote : char { kSingle = '\'', kDouble = '"' };

// `value` as one word of a statement, between the preferred quotes or, when it holds those, the
// other ones. Statements have no escapes, so a value with both quotes or a line break gives
// nothing.
std::optional<std::string> QuoteWord(std::string_view value, Quote preferred);

// `value` as it must be written between double quotes in Tcl, and outside them.
std::string TclQuoted(std::string_view value);
std::string TclBare(std::string_view value);

enum class Readers { kOwner, kAll };

// So that an earlier script cannot pass for the one that is being written. False leaves the reason
// in errno.
[[nodiscard]] bool RemoveScript(const std::string& path);

// Afterwards `path` holds the whole script, or nothing that could be run in its place. False leaves
// the reason in errno.
[[nodiscard]] bool WriteScript(const std::string& path, std::string_view text, Readers readers);

}  // namespace kts
