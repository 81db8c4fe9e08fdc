// What a SAX2 reader tells its client about a document.
#pragma once

#include <cstdint>

#include "system/result.h"
#include "system/strings/unicode_string.h"
#include "xml/object_model.h"

// The attributes of one element. Valid only during StartElement.
class VEKISAXAttributes {
 public:
  // kInvalidArgument, with `value` untouched, when the element has no such attribute.
  virtual HRESULT GetValue(const VEKUnicodeString& uri, const VEKUnicodeString& local_name,
                           VEKUnicodeString& value) const = 0;

 protected:
  ~VEKISAXAttributes() = default;
};

// The place of the current event. Valid until the parse ends.
class VEKISAXLocator {
 public:
  virtual std::uint64_t GetLineNumber() const = 0;

 protected:
  ~VEKISAXLocator() = default;
};

// A negative result ends the parse and becomes its result.
class VEKISAXContentHandler : public VEKBaseUnknown {
 public:
  using Text = const VEKUnicodeString&;

  virtual HRESULT StartDocument() = 0;
  virtual HRESULT EndDocument() = 0;
  virtual HRESULT StartElement(Text uri, Text local_name, Text qualified_name,
                               const VEKISAXAttributes& attributes) = 0;
  virtual HRESULT EndElement(Text uri, Text local_name, Text qualified_name) = 0;
  // One run of text may arrive in several calls.
  virtual HRESULT Characters(Text characters) = 0;
  // Only a validating reader can tell such white space from characters.
  virtual HRESULT IgnorableWhiteSpace(Text characters) = 0;
  virtual HRESULT ProcessingInstruction(Text target, Text data) = 0;
  virtual HRESULT SetDocumentLocator(const VEKISAXLocator& locator) = 0;
  virtual HRESULT StartPrefixMapping(Text prefix, Text uri) = 0;
  virtual HRESULT EndPrefixMapping(Text prefix) = 0;
  virtual HRESULT SkippedEntity(Text name) = 0;
};
using VEKISAXContentHandler_var = VEKVar<VEKISAXContentHandler>;

// Ignores every event; a handler overrides those it wants.
class VEKSAXDefaultHandler : public VEKISAXContentHandler {
 public:
  HRESULT StartDocument() override { return kOk; }
  HRESULT EndDocument() override { return kOk; }
  HRESULT StartElement(Text, Text, Text, const VEKISAXAttributes&) override { return kOk; }
  HRESULT EndElement(Text, Text, Text) override { return kOk; }
  HRESULT Characters(Text) override { return kOk; }
  HRESULT IgnorableWhiteSpace(Text) override { return kOk; }
  HRESULT ProcessingInstruction(Text, Text) override { return kOk; }
  HRESULT SetDocumentLocator(const VEKISAXLocator&) override { return kOk; }
  HRESULT StartPrefixMapping(Text, Text) override { return kOk; }
  HRESULT EndPrefixMapping(Text) override { return kOk; }
  HRESULT SkippedEntity(Text) override { return kOk; }
};
