// Reads one of the XML files in which an installation keeps its records.
#pragma once

#include <memory>
#include <string>

#include "engine/core/result_code.h"

namespace XML {
class Element;
}

// Never null: a missing, unreadable, malformed or empty file throws ZORInsError::Exception with its
// path, the call that failed and the system's words where one did, and `failure`.
std::shared_ptr<XML::Element> ReadRecordRoot(const std::string& path, ResultCode failure);

// Whether an entry of the records is there. Where the system cannot tell (EIO, EACCES...) this
// throws, naming the call, the path and the system's words: records that cannot be read must never
// pass for no records, which would make an installed level look like none.
bool IsRecordPresent(const std::string& path);
