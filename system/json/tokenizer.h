// Cuts JSON text into a flat array of records, in text order.
//
// The tokenizer is lenient. It checks escapes, the bytes of bare words and the pairing of brackets;
// commas and colons only decide which record owns the next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

struct ZORSysJSONRecord {
  enum Type { kObject = 1, kArray, kString, kPrimitive };
  static constexpr int kNoParent = -1;

  std::string_view TextIn(std::string_view whole) const { return whole.substr(start, end - start); }
  bool IsContainer() const { return type == kObject || type == kArray; }

  Type type;
  int start;   // A string's offsets leave out its quotation marks.
  int end;     // Just past the element.
  int size;    // An object's keys, an array's elements, a key's value.
  int parent;  // The index of the container or, for a member's value, of its key.
  int depth;   // The containers around it, and itself if it is one.
};

namespace sysnet::json {

// Values are walked and destroyed by recursion, so the nesting has a limit.
inline constexpr int kMaxDepth = 1024;

enum class Fault { kNone, kBadElement, kBadBrackets, kTooLarge };

struct Tokenized {
  Fault fault;           // A bad element, anywhere, is reported before bad brackets.
  std::size_t position;  // Of the first fault.
};

// Replaces the records, which are of no use after a fault.
Tokenized Tokenize(std::string_view text, std::vector<ZORSysJSONRecord>& records);

// Null, a boolean, an integer or a real. A word that is none of these reads as the integer 0, and
// anything longer than 63 bytes as null.
using Primitive = std::variant<std::monostate, bool, std::int64_t, double>;
Primitive ReadPrimitive(std::string_view text);

}  // namespace sysnet::json
