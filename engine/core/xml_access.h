// How the engine reads typed attributes and writes its own XML files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "setupbase/xml/element.h"

// A word that an attribute may hold, and what it stands for.
template <typename Value>
struct AttributeWord {
  std::string_view text;
  Value value;
};

// What `text` stands for among `words`; nothing for a text that is none of them.
template <typename Value, std::size_t kCount>
std::optional<Value> FindWord(std::string_view text, const AttributeWord<Value> (&words)[kCount]) {
  for (const AttributeWord<Value>& word : words) {
    if (word.text == text) return word.value;
  }
  return std::nullopt;
}

// What the attribute's text stands for among `words`; nothing for an absent attribute or a text
// that is none of them, which is marked for a media's check.
template <typename Value, std::size_t kCount>
std::optional<Value> ReadWordAttribute(const XML::Element& element, std::string_view name,
                                       const AttributeWord<Value> (&words)[kCount]);

// True only when the attribute is exactly "true". A text other than "true" or "false" is marked for
// a media's check.
bool GetFlagAttribute(const XML::Element& element, std::string_view name);

// The number that the attribute begins with; `fallback` when it is absent or has none. One that is
// more than a whole number, such as "20x", is marked for a media's check.
int GetIntAttribute(const XML::Element& element, std::string_view name, int fallback);

// The whole of `value`, which the attribute `name` of `element` holds, as a decimal number with an
// optional sign. Throws std::invalid_argument, or std::out_of_range, naming the element, the
// attribute and the value, for anything else, which is marked for a media's check.
int ToStrictInt(const XML::Element& element, std::string_view name, const std::string& value);

// Gives `path` the document of `root`, whole or not at all. False, with the reason in errno, when
// it could not; `failure`, when given, then says why, as ZORInsIO::ReplaceFile does.
[[nodiscard]] bool ReplaceXMLFile(const std::string& path, const XML::Element& root,
                                  std::string* failure = nullptr);
// The message for a file of the installer's own that could not be written, or whose folder could
// not be synced: "Cannot write into <path> (<failure>)".
std::string DescribeUnwrittenFile(const std::string& path, const std::string& failure);

template <typename Value, std::size_t kCount>
std::optional<Value> ReadWordAttribute(const XML::Element& element, std::string_view name,
                                       const AttributeWord<Value> (&words)[kCount]) {
  const std::string text = element.GetAttributeValue(name);
  const std::optional<Value> found = FindWord(text, words);
  if (!found && !text.empty()) element.MarkUnknownValue(name);
  return found;
}
