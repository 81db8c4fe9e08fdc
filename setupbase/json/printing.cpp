// The two text forms of JSON values.

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "setupbase/json/escapes.h"
#include "setupbase/json/value.h"

namespace JSON {
namespace {

constexpr unsigned kIndentWidth = 4;

// The level of the indented form, or none for the compact form.
using Level = std::optional<unsigned>;

void AppendEscaped(char byte, std::string& quoted) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  const auto code = static_cast<unsigned char>(byte);
  if (code >= ' ' && byte != '"' && byte != '\\') {
    quoted += byte;
  } else if (const auto escape = kEscapedBytes.find(byte); escape != std::string_view::npos) {
    quoted += {'\\', kEscapeLetters[escape]};
  } else {
    quoted += {'\\', 'u', '0', '0', kHexDigits[code / 16], kHexDigits[code % 16]};
  }
}

std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  for (const char byte : text) AppendEscaped(byte, quoted);
  return quoted += '"';
}

// A name read from JSON text keeps its escapes, and is written back byte for byte. Only what would
// end the text or make it invalid is escaped: a quote, a backslash that starts no escape, and the
// bytes below 32.
std::string QuoteName(std::string_view name) {
  std::string quoted = "\"";
  while (!name.empty()) {
    if (const std::size_t escape = name.starts_with('\\') ? EscapeLength(name) : 0) {
      quoted += name.substr(0, escape);
      name.remove_prefix(escape);
    } else {
      AppendEscaped(name.front(), quoted);
      name.remove_prefix(1);
    }
  }
  return quoted += '"';
}

void StartLine(std::ostream& output, unsigned level) {
  output << '\n' << std::string(level * kIndentWidth, ' ');
}

void PrintEntry(std::ostream& output, const std::shared_ptr<Value>& element, Level level) {
  if (level) {
    element->PrintIndented(output, *level);
  } else {
    element->PrintCompact(output);
  }
}

void PrintEntry(std::ostream& output, const Value::Members::value_type& member, Level level) {
  output << QuoteName(member.first) << ": ";
  PrintEntry(output, member.second, level);
}

void PrintContainer(std::ostream& output, char open, const auto& entries, char close, Level level) {
  const Level inner = level ? Level{*level + 1} : std::nullopt;
  output << open;
  const char* separator = "";
  for (const auto& entry : entries) {
    output << separator;
    if (inner) StartLine(output, *inner);
    PrintEntry(output, entry, inner);
    separator = level ? "," : ", ";
  }
  if (level && !entries.empty()) StartLine(output, *level);
  output << close;
}

}  // namespace

std::string Value::GetJSON() const {
  std::ostringstream output;
  PrintCompact(output);
  return std::move(output).str();
}

void Item::PrintCompact(std::ostream& output) const {
  if (IsString()) {
    output << Quote(text_);
  } else if (IsNumber()) {
    output << text_;
  } else if (IsBoolean()) {
    output << (IsTrue() ? "true" : "false");
  } else {
    output << "null";
  }
}

void Item::PrintIndented(std::ostream& output, unsigned) const { PrintCompact(output); }

void Object::PrintCompact(std::ostream& output) const {
  PrintContainer(output, '{', members_, '}', std::nullopt);
}

void Object::PrintIndented(std::ostream& output, unsigned level) const {
  PrintContainer(output, '{', members_, '}', level);
}

void Array::PrintCompact(std::ostream& output) const {
  PrintContainer(output, '[', elements_, ']', std::nullopt);
}

void Array::PrintIndented(std::ostream& output, unsigned level) const {
  PrintContainer(output, '[', elements_, ']', level);
}

}  // namespace JSON
