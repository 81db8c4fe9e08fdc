#include "setupbase/json/driver.h"

#include <istream>
#include <sstream>
#include <stdexcept>

#include "setupbase/json/escapes.h"
#include "setupbase/json/parser.h"
#include "setupbase/json/scanner.h"
#include "setupbase/text/strings.h"

namespace JSON {
namespace {

// What a typed lookup accepts, and how it complains of anything else.
struct Expectation {
  bool (Value::*accepts)() const;
  const char* complaint;
};

constexpr Expectation kNumber{&Value::IsNumber, " is not a Number"};
constexpr Expectation kBoolean{&Value::IsBoolean, " is not a Boolean"};
constexpr Expectation kString{&Value::IsString, " is not a String"};
constexpr Expectation kContainer{&Value::IsContainer, " is neither an Array nor an Object"};

std::shared_ptr<Value> RequireMember(const std::shared_ptr<Value>& object, const std::string& name,
                                     const Expectation& expected) {
  const auto error = [](const std::string& reason) {
    return std::runtime_error{"JSON::Driver::GetAttribute - " + reason};
  };
  if (!object) throw error("Value is null");
  auto member = object->GetObjectValue(name);
  if (!member) throw error("Empty field: " + name);
  if (!(*member.*expected.accepts)()) {
    throw error(name + expected.complaint + ". Actual type: " + member->GetTypeString());
  }
  return member;
}

}  // namespace

std::string Driver::GetJSON() const { return root_ ? root_->GetJSON() : std::string{}; }

void Driver::ResetParser() {
  open_containers_.clear();
  root_.reset();
}

void Driver::NewObject() { UseValue(CreateObject()); }

void Driver::NewArray() { UseValue(CreateArray()); }

bool Driver::UseValue(std::shared_ptr<Value> value) {
  if (!value || !value->IsContainer()) return false;
  root_ = std::move(value);
  open_containers_ = {root_};
  return true;
}

bool Driver::Parse(std::istream& input) {
  std::ostringstream text;
  if (input) text << input.rdbuf();
  return Parse(text.view());
}

bool Driver::Parse(std::string_view text) {
  ResetParser();
  Scanner scanner{text};
  return Parser{scanner, *this}.Parse() && UseValue(root_);
}

bool Driver::AddToObject(std::string name, std::shared_ptr<Value> value) {
  if (!value || !IsCurrent(Type::kObject)) return false;
  static_cast<Object&>(*open_containers_.back()).Set(std::move(name), value);
  OpenIfEmptyContainer(std::move(value));
  return true;
}

bool Driver::AddToArray(std::shared_ptr<Value> value) {
  if (!value || !IsCurrent(Type::kArray)) return false;
  static_cast<Array&>(*open_containers_.back()).Append(value);
  OpenIfEmptyContainer(std::move(value));
  return true;
}

bool Driver::Add(std::shared_ptr<Value> value) {
  if (!value) return false;
  if (open_containers_.empty()) return UseValue(std::move(value));
  if (IsCurrent(Type::kArray)) return AddToArray(std::move(value));
  return !next_name_.empty() && AddToObject(std::exchange(next_name_, {}), std::move(value));
}

void Driver::CloseCurrentValue() {
  if (!open_containers_.empty()) open_containers_.pop_back();
}

bool Driver::IsCurrent(Type type) const {
  return !open_containers_.empty() && open_containers_.back()->GetType() == type;
}

void Driver::OpenIfEmptyContainer(std::shared_ptr<Value> value) {
  if (value->IsContainer() && value->GetSize() == 0) open_containers_.push_back(std::move(value));
}

std::shared_ptr<Value> Driver::CreateObject() { return std::make_shared<Object>(); }

std::shared_ptr<Value> Driver::CreateArray() { return std::make_shared<Array>(); }

std::shared_ptr<Value> Driver::CreateNumber(std::string_view text) {
  return std::make_shared<Item>(std::string{text}, Type::kNumber);
}

// The digits of std::to_string, which would take its decimal point from the process's locale.
std::shared_ptr<Value> Driver::CreateFraction(double value) {
  constexpr int kDecimals = 6;
  return CreateNumber(ZORInsString::ToFixedPrecision(value, kDecimals));
}

std::shared_ptr<Value> Driver::CreateString(std::string text, bool empty_is_null) {
  if (empty_is_null && text.empty()) return CreateNull();
  return std::make_shared<Item>(std::move(text), Type::kString);
}

std::shared_ptr<Value> Driver::CreateTrue() { return std::make_shared<Item>(Type::kTrue); }

std::shared_ptr<Value> Driver::CreateFalse() { return std::make_shared<Item>(Type::kFalse); }

std::shared_ptr<Value> Driver::CreateNull() { return std::make_shared<Item>(Type::kNull); }

std::shared_ptr<Value> Driver::CreateBoolean(bool value) {
  return value ? CreateTrue() : CreateFalse();
}

bool Driver::HasAttribute(const std::shared_ptr<Value>& object, const std::string& name) {
  return FindAttribute(object, name) != nullptr;
}

std::shared_ptr<Value> Driver::FindAttribute(const std::shared_ptr<Value>& object,
                                             const std::string& name) {
  return object ? object->GetObjectValue(name) : nullptr;
}

void Driver::GetAttribute(const std::shared_ptr<Value>& object, const std::string& name,
                          int& result) {
  result = RequireMember(object, name, kNumber)->GetInteger();
}

void Driver::GetAttribute(const std::shared_ptr<Value>& object, const std::string& name,
                          float& result) {
  result = RequireMember(object, name, kNumber)->GetFloat();
}

void Driver::GetAttribute(const std::shared_ptr<Value>& object, const std::string& name,
                          long long& result) {
  result = RequireMember(object, name, kNumber)->GetInteger64();
}

void Driver::GetAttribute(const std::shared_ptr<Value>& object, const std::string& name,
                          bool& result) {
  result = RequireMember(object, name, kBoolean)->GetBoolean();
}

void Driver::GetAttribute(const std::shared_ptr<Value>& object, const std::string& name,
                          std::string& result) {
  result = RequireMember(object, name, kString)->GetString();
}

void Driver::GetAttribute(const std::shared_ptr<Value>& object, const std::string& name,
                          std::shared_ptr<Value>& container) {
  container = RequireMember(object, name, kContainer);
}

std::string Driver::RemoveJSONEscaping(std::string_view text) {
  std::string decoded;
  bool after_backslash = false;
  for (const char byte : text) {
    if (!std::exchange(after_backslash, false)) {
      after_backslash = byte == '\\';
      if (!after_backslash) decoded += byte;
    } else if (const auto escape = kEscapeLetters.find(byte); escape != std::string_view::npos) {
      decoded += kEscapedBytes[escape];
    } else {
      decoded += {'\\', byte};
    }
  }
  return decoded;
}

}  // namespace JSON
