// Variables whose value is one flag.
#pragma once

#include <string>
#include <vector>

#include "engine/core/flag_text.h"
#include "engine/variables/variable.h"

class ZORInsVariableBaseBoolean : public ZORInsVariable {
 public:
  bool GetValue() const { return value_; }
  std::string GetValueText() const { return FlagText(value_); }
  // Changes a fixed variable too.
  void SetValue(bool value, SetBy set_by) {
    value_ = value;
    SetSetBy(set_by);
  }

  Kind GetKind() const final { return Kind::kBoolean; }
  std::vector<ZORInsVariableSetting> GetSettings() const override;
  void WriteXML(XML::Element& parent) const override;
  void WriteValueXML(XML::Element& element) const override;

 protected:
  ZORInsVariableBaseBoolean(const VariableDeclaration& declaration, Type type);

  bool SetFromSetting(const ZORInsVariableSetting& setting, bool allow_fix) override;

 private:
  bool value_;
};

class ZORInsVariableBoolean final : public ZORInsVariableBaseBoolean {
 public:
  explicit ZORInsVariableBoolean(const VariableDeclaration& declaration)
      : ZORInsVariableBaseBoolean(declaration, Type::Boolean) {}
};
