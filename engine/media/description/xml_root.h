// Reads one of the XML files that describe a media.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace XML {
class Element;
}

// Never null: a missing, unreadable, malformed or empty file throws ZORInsError::Exception; one
// that cannot be read names the call that failed and the system's words.
std::shared_ptr<XML::Element> ZORInsReadXMLRoot(const std::string& path);
// `name` is for messages.
std::shared_ptr<XML::Element> ZORInsReadXMLRoot(std::istream& stream, const std::string& name);
