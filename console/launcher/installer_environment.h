// The environment that the installer expects from its launcher.
#pragma once

#include <string>

#include "setupbase/io/path.h"

namespace launcher {

// Sets a variable, and saves what it held as ZOR_BAK_<name>, from which the installer rebuilds the
// administrator's environment for the programs that it starts. The copy that an outer launcher
// saved is kept.
void Export(const std::string& name, const std::string& value);

// Exports the number of the media's volumes and the folders of those that lie beside the first,
// `media` (where it really is, when a link leads to it), in folders named by their numbers. The
// installer asks for those that are not there.
void ExportVolumes(const ZORInsIO::Path& media);

// Where the installer looks for catalogs: the media's own, which a media that borrows its
// installer still brings for its panels, then the installer's.
std::string CatalogPath(const ZORInsIO::Path& media, const ZORInsIO::Path& installer);

// Exports the places of the media, its volumes and the installer, and the defaults of the log
// switches and the temporary folder.
void ExportInstallerEnvironment(const ZORInsIO::Path& media, const ZORInsIO::Path& installer);

}  // namespace launcher
