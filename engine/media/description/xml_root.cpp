#include "engine/media/description/xml_root.h"

#include <exception>
#include <fstream>

#include "engine/core/error_queue.h"
#include "engine/core/exception.h"
#include "engine/media/description/media.h"
#include "setupbase/io/file_system.h"
#include "setupbase/text/streams.h"
#include "setupbase/xml/document.h"
#include "setupbase/xml/parser.h"

namespace {

constexpr ResultCode kUnreadable = ZORInsMedia::kModule.Error();

}  // namespace

std::shared_ptr<XML::Element> ZORInsReadXMLRoot(const std::string& path) {
  if (!ZORInsIO::Exists(path))
    throw ZORInsError::Exception{"Cannot find file: " + path, kUnreadable};
  std::ifstream stream = ZORInsIO::GetInputFileStream(path);
  return ZORInsReadXMLRoot(stream, path);
}

std::shared_ptr<XML::Element> ZORInsReadXMLRoot(std::istream& stream, const std::string& name) {
  std::shared_ptr<XML::Element> root;
  try {
    root = XML::Parser{stream}.Parse()->GetRootElement();
  } catch (const std::exception& error) {
    ZORInsErrorQueue::Push(error.what(), ZORInsErrorQueue::Tech);
    throw ZORInsError::Exception{"Cannot parse: " + name, kUnreadable};
  }
  if (!root) throw ZORInsError::Exception{"Empty XML: " + name, kUnreadable};
  return root;
}
