// A parsed XML file: its root element and the comments around it.
#pragma once

#include <list>
#include <memory>

#include "setupbase/xml/element.h"

namespace XML {

// Only the parser fills a document. To produce XML, build an Element and give it to an Outputter.
class Document {
 public:
  static std::unique_ptr<Document> CreateDocument() { return std::make_unique<Document>(); }

  // Null when the input held no element. The root may outlive the document.
  std::shared_ptr<Element> GetRootElement() const { return root_; }
  // The root and the comments before and after it, in order.
  std::list<std::shared_ptr<Content>> GetContent() const { return content_; }

 private:
  friend class Parser;

  std::shared_ptr<Element> root_;
  std::list<std::shared_ptr<Content>> content_;
};

}  // namespace XML
