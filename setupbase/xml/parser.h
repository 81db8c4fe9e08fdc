// Reads XML text into a tree.
//
// The language is a lax subset of XML 1.0, because media and records in the field depend on the
// slack: elements, attributes in either kind of quotes, text, comments, the five predefined
// entities and numeric references.
//   - Declarations and processing instructions are skipped, however many there are. So is any other
//     "<!" construct up to its first ">", which drops document types and CDATA.
//   - Bytes before the first "<", such as a byte-order mark, are ignored.
//   - No encoding is interpreted and no line end is normalised. A colon ends a name.
//   - Duplicate attributes are all kept. Text made only of white space is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "setupbase/xml/document.h"
#include "setupbase/xml/element.h"

namespace XML {

// A syntax error. Its text is the message, " (line N)" and a line feed.
class Exception : public std::runtime_error {
 public:
  Exception(const std::string& message, std::uint64_t line);

  // The message alone, and the line that it concerns.
  const std::string& GetMessage() const { return message_; }
  std::uint64_t GetLine() const { return line_; }

 private:
  std::string message_;
  std::uint64_t line_;
};

class Parser {
 public:
  enum class AttributeValueDelimiter { kApostrophe = 0, kQuotationMark = 1 };

  // Deeper nesting is refused: copying, writing and destroying a tree are recursive.
  static constexpr std::size_t kMaxDepth = 4000;

  // Reads the whole stream from its start. Throws std::runtime_error for a stream that did not
  // open, cannot be read or cannot tell its size (a pipe, a folder).
  explicit Parser(std::istream& input);

  // Call once. Never null, but an input without elements gives a document without root. Throws
  // Exception, or std::range_error for a reference beyond the last code point.
  std::unique_ptr<Document> Parse();

  // The steps of Parse. They look at the current byte, which is the one last read.

  // Reads a byte; throws at the end of the input.
  void GetNext();
  // Reads on while the current byte is white space and input is left.
  void EatWhitespace();
  // The run of name bytes from the current one; the byte after them becomes current.
  std::string ReadName();
  // From the byte after "&" to the semicolon, which becomes current.
  std::string DecodeReference();
  // From the first byte of a value to its closing delimiter or a "<", which becomes current.
  std::string ReadAttributeValue(AttributeValueDelimiter delimiter);

 private:
  std::string_view Unread() const;
  void Advance(std::size_t count);
  std::string_view ScanWhile(auto accept);
  std::string_view ReadUntil(std::string_view terminator);
  char32_t ReadCodePoint();
  bool ReadText(std::string& text);
  void ReadMarkup(Document& document);
  void ReadStartTag(Document& document);
  Element::Attribute ReadAttribute();
  void ReadEndTag();
  void ReadComment(Document& document);
  void CheckEnd(std::string_view trailing_text) const;
  [[noreturn]] void Fail(const std::string& message) const;
  [[noreturn]] void FailAtEnd(const std::string& message) const;

  std::string buffer_;
  std::size_t position_ = 0;  // Of the next byte to read.
  char current_ = '\0';
  std::vector<std::shared_ptr<Element>> open_elements_;
  std::vector<Element::Attribute> attributes_;  // Of the start tag being read.
};

}  // namespace XML
