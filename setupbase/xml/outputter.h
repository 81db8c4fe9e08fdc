// Writes an XML tree as indented text.
//
// Every element and comment starts a new line, except after text, where white space would change
// the content. Attributes are sorted by their written form, so equal trees give equal files. The
// text ends with the last tag, without a line feed.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "setupbase/xml/document.h"
#include "setupbase/xml/element.h"

namespace XML {

// Serves one call at a time.
class Outputter {
 public:
  // The indentation of one level; two spaces unless set.
  void SetIndent(std::string unit) { indent_ = std::move(unit); }

  // Without a declaration, so it starts with a line feed.
  std::string ToString(const Element& element);
  // With the UTF-8 declaration.
  std::string ToString(const Document& document);

  // Both write the declaration first. Neither examines the stream: close it and check it.
  void ToFile(const Element& element, std::ostream& output);
  void ToFile(const Document& document, std::ostream& output);

  // The steps of the above. They go on from what was written last.
  std::string AddIndent() const;
  std::string PrintElement(const Element& element);
  std::string PrintContent(const std::list<std::shared_ptr<Content>>& content);

 private:
  void Restart();
  void AppendIndent(std::string& out) const;
  void StartLine(std::string& out) const;
  void AppendNode(const Content& node, std::string& out);
  void AppendElement(const Element& element, std::string& out);
  void AppendComment(const Comment& comment, std::string& out) const;

  std::string indent_ = "  ";
  std::size_t depth_ = 0;
  bool after_text_ = false;
};

}  // namespace XML
