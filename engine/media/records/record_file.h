// Reads one of the XML files in which an installation keeps its records.
#pragma once

#include <memory>
#include <string>

#include "engine/core/result_code.h"

namespace XML {
class Element;
}

// Never null: a missing, malformed or empty file throws ZORInsError::Exception with its path and
// `failure`.
std::shared_ptr<XML::Element> ReadRecordRoot(const std::string& path, ResultCode failure);
