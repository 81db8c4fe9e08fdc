#include "engine/core/xml_access.h"

#include <sstream>

#include "engine/core/flag_text.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/text/strings.h"
#include "setupbase/xml/element.h"
#include "setupbase/xml/outputter.h"

bool GetFlagAttribute(const XML::Element& element, std::string_view name) {
  return IsTrueText(element.GetAttributeValue(name));
}

int GetIntAttribute(const XML::Element& element, std::string_view name, int fallback) {
  return ZORInsString::ToInt(element.GetAttributeValue(name), fallback);
}

bool ReplaceXMLFile(const std::string& path, const XML::Element& root) {
  std::ostringstream document;
  XML::Outputter{}.ToFile(root, document);
  return ZORInsIO::ReplaceFile(path, document.view());
}
