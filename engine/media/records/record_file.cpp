#include "engine/media/records/record_file.h"

#include <cerrno>
#include <exception>
#include <optional>
#include <sstream>

#include "engine/core/error_queue.h"
#include "engine/core/exception.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/xml/document.h"
#include "setupbase/xml/parser.h"

std::shared_ptr<XML::Element> ReadRecordRoot(const std::string& path, ResultCode failure) {
  const char* call = "open";
  const std::optional<std::string> content = ZORInsIO::ReadWholeFile(path, &call);
  if (!content) {
    const std::string reason = ZORInsSys::GetErrnoMessage(errno);
    throw ZORInsError::Exception{"Cannot open file " + path + " (" + call + ": " + reason + ")",
                                 failure};
  }
  std::istringstream stream{*content};
  std::shared_ptr<XML::Element> root;
  try {
    root = XML::Parser{stream}.Parse()->GetRootElement();
  } catch (const std::exception& error) {
    ZORInsErrorQueue::Push(error.what(), ZORInsErrorQueue::Tech);
    throw ZORInsError::Exception{"Failed to parse file " + path, failure};
  }
  if (!root) throw ZORInsError::Exception{"No content in file " + path, failure};
  return root;
}

bool IsRecordPresent(const std::string& path) {
  return ZORInsIO::GetTypeIfPresent(path).has_value();
}
