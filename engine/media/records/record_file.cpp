#include "engine/media/records/record_file.h"

#include <exception>
#include <fstream>

#include "engine/core/error_queue.h"
#include "engine/core/exception.h"
#include "setupbase/text/streams.h"
#include "setupbase/xml/document.h"
#include "setupbase/xml/parser.h"

std::shared_ptr<XML::Element> ReadRecordRoot(const std::string& path, ResultCode failure) {
  std::ifstream stream = ZORInsIO::GetInputFileStream(path);
  if (!stream) throw ZORInsError::Exception{"Cannot open file " + path, failure};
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
