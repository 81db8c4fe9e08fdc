// The base of the variables whose value is one text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/variables/variable.h"

class ZORInsVariableBaseString : public ZORInsVariable {
 public:
  // Expanded, with passwords shown, when the variable is expandable; throws when that fails.
  std::string GetValue() const;
  virtual std::string GetRawValue() const { return value_; }
  // Changes a fixed variable too.
  void SetValue(std::string value, SetBy set_by) {
    value_ = std::move(value);
    SetSetBy(set_by);
  }

  Kind GetKind() const final { return Kind::kText; }
  std::vector<ZORInsVariableSetting> GetSettings() const override;
  void WriteXML(XML::Element& parent) const override;
  void WriteValueXML(XML::Element& element) const override;

 protected:
  ZORInsVariableBaseString(const VariableDeclaration& declaration, Type type);

  bool SetFromSetting(const ZORInsVariableSetting& setting, bool allow_fix) override;

 private:
  std::string value_;
};
