#include "engine/media/description/xml_root.h"

#include <cerrno>
#include <exception>
#include <optional>
#include <sstream>

#include "engine/core/error_queue.h"
#include "engine/core/exception.h"
#include "engine/media/description/media.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/xml/document.h"
#include "setupbase/xml/parser.h"

namespace {

constexpr ResultCode kUnreadable = ZORInsMedia::kModule.Error();

}  // namespace

std::shared_ptr<XML::Element> ZORInsReadXMLRoot(const std::string& path) {
  const char* call = "open";
  const std::optional<std::string> content = ZORInsIO::ReadWholeFile(path, &call);
  if (!content && errno == ENOENT) {
    throw ZORInsError::Exception{"Cannot find file: " + path, kUnreadable};
  }
  if (!content) {
    const std::string reason = ZORInsSys::GetErrnoMessage(errno);
    throw ZORInsError::Exception{"Cannot read " + path + " (" + call + ": " + reason + ")",
                                 kUnreadable};
  }
  std::istringstream stream{*content};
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
