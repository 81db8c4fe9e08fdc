// The order in which the families of one level are installed.
#pragma once

#include <string>
#include <vector>

#include "engine/schema/families/catalogue.h"
#include "engine/schema/families/database_versions.h"

// Each of `families` after those that it needs, by name or through an interface; otherwise in the
// given order. A prerequisite outside the level must be in the database. Throws
// ZORInsError::Exception when one is not, and for a cycle.
std::vector<std::string> OrderFamiliesByPrereqs(const ZORInsVersion& level,
                                                const std::vector<std::string>& families,
                                                const ZORInsKtsFamily_Description_List& ga_files,
                                                const ZORInsKtsFamily_VersionInDB_List& database);
