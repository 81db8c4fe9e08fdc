// The SAX2 reader and its factory.
#pragma once

#include "system/result.h"
#include "system/strings/unicode_string.h"
#include "xml/object_model.h"
#include "xml/sax_handler.h"

// Knows namespaces, does not validate and never loads an external entity.
class VEKISAXXMLReader : public VEKBaseUnknown {
 public:
  virtual HRESULT SetContentHandler(const VEKISAXContentHandler_var& handler) = 0;

  // `system_id` is a file path, not a URL. kFail when the document is not well formed.
  virtual HRESULT Parse(const VEKUnicodeString& system_id) = 0;
};
using VEKISAXXMLReader_var = VEKVar<VEKISAXXMLReader>;

class VEKIXMLSAX2Factory : public VEKBaseUnknown {
 public:
  virtual HRESULT CreateReader(VEKISAXXMLReader_var& reader) = 0;
};
using VEKIXMLSAX2Factory_var = VEKVar<VEKIXMLSAX2Factory>;

// The default SAX2 parser, and so far the only one.
inline constexpr GUID CLSID_XML4C_SAX{{0x5B1E7C42, 0x90D34A6F, 0xA8172E0C, 0x63F4D9B5}};

// kNotFound for an unknown `class_id`.
HRESULT CreateVEKIXMLSAX2Factory(VEKIXMLSAX2Factory_var& factory, const GUID& class_id);
