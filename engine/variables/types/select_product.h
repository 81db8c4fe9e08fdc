// The products of a media among which the administrator chooses.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/variables/base_group.h"
#include "engine/variables/items.h"

// Always named "SelectProduct" and open to added items, whatever its declaration says.
class ZORInsVariableSelectProduct final : public ZORInsVariableBaseGroup {
 public:
  explicit ZORInsVariableSelectProduct(const VariableDeclaration& declaration);

  std::vector<ZORInsItemSelectProduct> GetItems() const;
  std::vector<ZORInsItemSelectProduct> GetModifiableItems() const;
  // Like GetSettings, but a product that is installed only because another one includes it reads as
  // selected by the engine.
  std::vector<ZORInsVariableSetting> GetItemStates() const;

  // The description of the product's feature, else the name.
  std::string GetItemLabel(const std::string& name) const;
  // The industry of the product's feature, else "Others"; empty when there is no such feature.
  std::string GetItemGroupName(const std::string& name) const;

  bool IsItemSelected(const std::string& name) const override;
  // Changes a fixed item too. An unknown name is ignored.
  void SetItemSelected(const std::string& name, bool selected, SetBy set_by);
  void SetItemFixed(const std::string& name, bool fixed, SetBy set_by) override;

  // Also true when there are products and each of them is fixed.
  bool IsFixed() const override;
  std::vector<ZORInsVariableSetting> GetSettings() const override;
  void WriteXML(XML::Element& parent) const override;
  void WriteValueXML(XML::Element& element) const override;

 private:
  bool SetFromSetting(const ZORInsVariableSetting& setting, bool allow_fix) override;
  std::unique_ptr<ZORInsItemBaseGroup> MakeItem(const XML::Element& element,
                                                const std::string& msg_catalog) const override;
  void OnItemRemoving(const ZORInsItemBaseGroup& item) override;

  std::size_t fixed_products_ = 0;  // Counted, because every setting asks IsFixed.
};
