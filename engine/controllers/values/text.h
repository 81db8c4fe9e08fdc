// The panels for a free text, a password, an e-mail address, a URL and a number.
#pragma once

#include <memory>
#include <string>

#include "engine/controllers/values/base_string.h"

class ZORInsVariableEmail;
class ZORInsVariableNumeric;
class ZORInsVariablePassword;
class ZORInsVariableText;
class ZORInsVariableURL;

// The whole text matches the variable's pattern, and its length in characters is within bounds.
class ZORInsControllerText final : public ZORInsControllerBaseString {
 public:
  explicit ZORInsControllerText(std::shared_ptr<ZORInsVariableText> variable);

  PanelAnswer Display(ZORInsDisplay& display) override;
  ResultCode Check() override;
};

// Checked like a text, and forgotten when refused. No message, summary or prompt may show it.
class ZORInsControllerPassword final : public ZORInsControllerBaseString {
 public:
  explicit ZORInsControllerPassword(std::shared_ptr<ZORInsVariablePassword> variable);

  PanelAnswer Display(ZORInsDisplay& display) override;
  ResultCode Check() override;
};

class ZORInsControllerEmail final : public ZORInsControllerBaseString {
 public:
  explicit ZORInsControllerEmail(std::shared_ptr<ZORInsVariableEmail> variable);

  PanelAnswer Display(ZORInsDisplay& display) override;
  ResultCode Check() override;
};

// Checked against the variable's pattern and nothing else.
class ZORInsControllerURL final : public ZORInsControllerBaseString {
 public:
  explicit ZORInsControllerURL(std::shared_ptr<ZORInsVariableURL> variable);

  PanelAnswer Display(ZORInsDisplay& display) override;
  ResultCode Check() override;
};

// The whole text is a 32-bit integer within the variable's bounds.
class ZORInsControllerNumeric final : public ZORInsControllerBaseString {
 public:
  explicit ZORInsControllerNumeric(std::shared_ptr<ZORInsVariableNumeric> variable);

  PanelAnswer Display(ZORInsDisplay& display) override;
  ResultCode Check() override;
};
