// A group of choices of which exactly one is the value.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/variables/base_group.h"
#include "engine/variables/items.h"

class ZORInsVariableRadioButtons final : public ZORInsVariableBaseGroup {
 public:
  enum class UIStyle { kButtons = 0, kDropDown = 1 };

  explicit ZORInsVariableRadioButtons(const VariableDeclaration& declaration);

  // The name of the chosen item: the first item when the stored choice is gone, empty without
  // items.
  std::string GetValue() const;
  // An unknown name keeps the choice and still records who set it.
  void SetValue(const std::string& name, SetBy set_by);

  const std::string& GetSort() const { return sort_; }
  UIStyle GetUIStyle() const { return ui_style_; }
  std::vector<ZORInsItemRadioButtons> GetItems() const;

  bool IsItemSelected(const std::string& name) const override { return name == GetValue(); }
  std::vector<ZORInsVariableSetting> GetSettings() const override;
  void WriteXML(XML::Element& parent) const override;
  void WriteValueXML(XML::Element& element) const override;

 private:
  bool SetFromSetting(const ZORInsVariableSetting& setting, bool allow_fix) override;
  std::unique_ptr<ZORInsItemBaseGroup> MakeItem(const XML::Element& element,
                                                const std::string& msg_catalog) const override;

  std::string value_;
  std::string sort_;
  UIStyle ui_style_;
};
