#include "engine/core/xml_access.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "engine/core/flag_text.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/text/strings.h"
#include "setupbase/xml/element.h"
#include "setupbase/xml/outputter.h"

bool GetFlagAttribute(const XML::Element& element, std::string_view name) {
  const std::string text = element.GetAttributeValue(name);
  if (!text.empty() && std::ranges::find(kFlagWords, text) == std::end(kFlagWords)) {
    element.MarkUnknownValue(name);
  }
  return IsTrueText(text);
}

int GetIntAttribute(const XML::Element& element, std::string_view name, int fallback) {
  const std::string text = element.GetAttributeValue(name);
  if (!text.empty()) {
    try {
      ToStrictInt(element, name, text);
    } catch (const std::logic_error&) {
      element.MarkUnknownValue(name);
    }
  }
  return ZORInsString::ToInt(text, fallback);
}

int ToStrictInt(const XML::Element& element, std::string_view name, const std::string& value) {
  // The parser takes a minus sign, but no plus sign.
  const bool plus = value.starts_with('+');
  const std::string_view digits = std::string_view{value}.substr(plus ? 1 : 0);
  const char* const finish = digits.data() + digits.size();
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), finish, number);
  if (error == std::errc{} && end == finish && !(plus && digits.starts_with('-'))) return number;

  const std::string told = "Element " + element.GetName() + ": the attribute " + std::string{name} +
                           "=\"" + value + "\" is not a whole number";
  const bool too_large = error == std::errc::result_out_of_range;
  // A media's check names the attribute where the refusal comes from.
  element.MarkUnknownValue(
      name, too_large ? "it is no whole number of 32 bits" : "it is no whole number");
  if (too_large) throw std::out_of_range{told + " of 32 bits."};
  throw std::invalid_argument{told + "."};
}

bool ReplaceXMLFile(const std::string& path, const XML::Element& root, std::string* failure) {
  std::ostringstream document;
  XML::Outputter{}.ToFile(root, document);
  return ZORInsIO::ReplaceFile(path, document.view(), 0666, failure);
}

std::string DescribeUnwrittenFile(const std::string& path, const std::string& failure) {
  return "Cannot write into " + path + " (" + failure + ")";
}
