// The files that helpindexer builds in the documentation folder.
//
// Both functions report their progress on the standard streams and return whether they succeeded.
// A failure leaves an earlier `output` whole.
#pragma once

#include <string>

namespace helpindexer {

// Joins, byte for byte, idx_header_xml.txt, the fragments and idx_footer_xml.txt. The fragments are
// <module>/index/mkidx_mod_idx_<type>.xml*, or index/mkidx_*_idx_<type>.xml with `root_index_only`.
bool CreateIdxFileForSearch(const std::string& folder, const std::string& output,
                            const std::string& type, bool root_index_only);

// Names the sub-folders that the table of contents shows, one to a line.
bool CreateInstalledListForToc(const std::string& folder, const std::string& output);

}  // namespace helpindexer
