#include "bundles/marker/marker_parser.h"

#include <utility>

#include "bundles/trace.h"
#include "system/paths/path.h"
#include "xml/sax_reader.h"

namespace {

constexpr int kFilterDepth = 2;

std::string ValueOrEmpty(const VEKISAXAttributes& attributes, const char* name) {
  VEKUnicodeString value;
  attributes.GetValue("", name, value);
  return value.ToUTF8();
}

}  // namespace

HRESULT ZORSysBundleFileMarkerParser::Read(const ZORSysPath& marker_file,
                                           std::vector<FileFilterParam>* filters) {
  const auto parser = VEKVar<ZORSysBundleFileMarkerParser>::Make();
  VEKIXMLSAX2Factory_var factory;
  VEKISAXXMLReader_var reader;
  HRESULT result = CreateVEKIXMLSAX2Factory(factory, CLSID_XML4C_SAX);
  if (Succeeded(result)) result = factory->CreateReader(reader);
  if (Succeeded(result))
    result = reader->SetContentHandler(
        CreateTIEVEKISAXContentHandlerZORSysBundleFileMarkerParser(parser.get()));
  if (Succeeded(result)) result = reader->Parse(marker_file.ToString());
  if (Succeeded(result)) *filters = std::move(parser->filters_);
  return result;
}

HRESULT ZORSysBundleFileMarkerParser::StartElement(Text, Text local_name, Text,
                                                   const VEKISAXAttributes& attributes) {
  if (depth_++ != kFilterDepth || local_name != "filter") return kOk;
  VEKUnicodeString folder;
  if (const HRESULT result = attributes.GetValue("", "relativepath", folder); Failed(result)) {
    BundleTrace{}.Error(Here{}, "Problem during parsing file marker");
    return result;
  }
  filters_.push_back({.relative_path = folder.ToUTF8(),
                      .secable = ValueOrEmpty(attributes, "secable"),
                      .excluded = ValueOrEmpty(attributes, "excluded"),
                      .included = ValueOrEmpty(attributes, "included")});
  return kOk;
}

HRESULT ZORSysBundleFileMarkerParser::EndElement(Text, Text, Text) {
  --depth_;
  return kOk;
}

VEKISAXContentHandler_var CreateTIEVEKISAXContentHandlerZORSysBundleFileMarkerParser(
    ZORSysBundleFileMarkerParser* parser) {
  VEKISAXContentHandler_var handler;
  handler.__CastTo(parser);
  return handler;
}
