// Items that a feature or a record adds to a group variable.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/vocabulary/condition.h"

class ZORInsMedia;
namespace XML {
class Element;
}

class ZORInsAddInGroup {
 public:
  // An AddInGroup element. Throws when its condition does not parse.
  ZORInsAddInGroup(const XML::Element& declaration, const std::string& feature);
  // One item, without a condition.
  ZORInsAddInGroup(const std::string& variable, const std::string& item, const std::string& value,
                   const std::string& feature);

  // The key of the group variable, not its bare name.
  const std::string& GetName() const { return key_; }
  const std::string& GetMsgCatalog() const { return msg_catalog_; }
  const std::vector<std::shared_ptr<XML::Element>>& GetItems() const { return items_; }
  bool IsConditionTrue(const ZORInsMedia& media) const { return condition_.Evaluate(media); }

 private:
  std::string key_;
  std::string msg_catalog_;
  ZORInsCondition condition_;
  std::vector<std::shared_ptr<XML::Element>> items_;
};
