// Whether the texts that a media's messages name are there, told before it ships.
//
// A message key (`msgKey`) of an action, or of a ReturnCode rule, is looked up in the catalog that
// the action names, in the media's catalogs and then the installer's own, when the dialog comes up
// at the customer's: a key that is misspelt, or written without the suffix that the dialog reads,
// shows no text at all. And a catalog line that is neither a comment nor KEY=TEXT is passed over.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/media/description/source_check.h"

namespace XML {
class Element;
}

// `features` is the root of meta.TOCxml, read from `text`; `folder` and `is_source` are those of
// CheckMediaSource.
std::vector<MediaFinding> CheckMessageTexts(const std::string& folder, bool is_source,
                                            const XML::Element& features, std::string_view text);
