// The glossary index: for each term, the places in the documentation that explain it.
//
//   <content>
//     <define id="term">
//       <ref brand="..." fullpath="..." lang="..." module="folder of the module"/>
//     </define>
//   </content>
//
// The module "all" counts as installed everywhere.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>

#include "setupbase/xml/element.h"

namespace lexiconjoin {

using Modules = std::unordered_set<std::string>;

// A glossary of the references into `installed` modules, sorted by id and holding nothing but what
// is shown above. Of several definitions with one id, the first that keeps a reference stays.
std::shared_ptr<XML::Element> FilterGlossary(const XML::Element& master, const Modules& installed);

}  // namespace lexiconjoin
