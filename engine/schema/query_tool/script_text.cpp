#include "engine/schema/query_tool/script_text.h"

#include <unistd.h>

#include <cerrno>

#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/whole_file.h"

namespace kts {
namespace {

bool Holds(std::string_view text, char character) {
  return text.find(character) != std::string_view::npos;
}

std::string EscapeTcl(std::string_view value, std::string_view further_specials) {
  std::string escaped;
  for (const char character : value) {
    // A backslash before a real line end would join two lines.
    if (character == '\n') {
      escaped += "\\n";
    } else if (character == '\r') {
      escaped += "\\r";
    } else {
      if (Holds("\\\"$[]{}", character) || Holds(further_specials, character)) escaped += '\\';
      escaped += character;
    }
  }
  return escaped;
}

}  // namespace

std::optional<std::string> QuoteWord(std::string_view value, Quote preferred) {
  if (Holds(value, '\n') || Holds(value, '\r')) return std::nullopt;
  for (const Quote quote : {preferred, Quote::kSingle, Quote::kDouble}) {
    const char mark = static_cast<char>(quote);
    if (!Holds(value, mark)) return mark + std::string{value} + mark;
  }
  return std::nullopt;
}

std::string TclQuoted(std::string_view value) { return EscapeTcl(value, ""); }

std::string TclBare(std::string_view value) { return EscapeTcl(value, "; \t\v\f"); }

bool RemoveScript(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

bool WriteScript(const std::string& path, std::string_view text, Readers readers) {
  // An earlier script would also pass its mode on.
  if (!RemoveScript(path)) return false;
  return readers == Readers::kOwner ? ZORInsIO::ReplaceFile(path, text, ZORInsIO::kPrivateMode)
                                    : ZORInsIO::ReplaceFile(path, text);
}

}  // namespace kts
