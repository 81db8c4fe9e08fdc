// What the rows of a finished media's file list say against what its archives hold.
//
// Each row of media.db names its content in the archive of its feature by the SHA-256 of that
// content, with its size. The check reads each archive once, on a thread of its own, hashes every
// entry and names each difference: a row whose entry is missing, of another size or damaged, an
// entry that holds other content than its name says, an entry that no row names, and a row whose
// path or mode the installer's check of the file list refuses.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/media/description/source_check.h"

// `folder` is the first volume; volume N lies in the sibling folder N, up to `volumes`. A row
// belongs to the feature that `features_by_id` gives for its featureid, as meta.TOCxml declares
// them, and the archive of a feature is named by it. The findings are of the file "media.db".
std::vector<MediaFinding> CheckMediaArchives(
    const std::string& folder, std::size_t volumes,
    const std::map<std::string, std::string, std::less<>>& features_by_id);
