#include "engine/vocabulary/add_in_group.h"

#include "engine/vocabulary/feature_name.h"
#include "setupbase/xml/element.h"

ZORInsAddInGroup::ZORInsAddInGroup(const XML::Element& declaration, const std::string& feature)
    : key_(ZORInsFeatureNamePrefix(feature) + declaration.GetAttributeValue("name")),
      msg_catalog_(declaration.GetAttributeValue("msgCatalog")),
      condition_(declaration.GetAttributeValue("condition"), feature),
      items_(declaration.GetChildren()) {}

ZORInsAddInGroup::ZORInsAddInGroup(const std::string& variable, const std::string& item,
                                   const std::string& value, const std::string& feature)
    : key_(ZORInsFeatureNamePrefix(feature) + variable), items_{XML::Element::Create("Item")} {
  items_.front()->SetAttribute("name", item);
  items_.front()->SetAttribute("value", value);
}
