// The SAX2 reader over a document of any bytes, with a handler that reads every attribute.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/input_file.h"
#include "xml/sax_reader.h"

namespace {

class AttributeReader : public VEKSAXDefaultHandler {
 public:
  HRESULT StartElement(Text uri, Text local_name, Text,
                       const VEKISAXAttributes& attributes) override {
    VEKUnicodeString value;
    attributes.GetValue(uri, local_name, value);
    return kOk;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::InputFile file{"document.xml"};
  const VEKUnicodeString path = VEKUnicodeString::FromUTF8(file.Write(data, size));
  VEKIXMLSAX2Factory_var factory;
  VEKISAXXMLReader_var reader;
  CreateVEKIXMLSAX2Factory(factory, CLSID_XML4C_SAX);
  factory->CreateReader(reader);
  reader->SetContentHandler(VEKISAXContentHandler_var{VEKVar<AttributeReader>::Make().get()});
  reader->Parse(path);
  return 0;
}
