#include "setupbase/json/value.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <iterator>
#include <stdexcept>

namespace JSON {
namespace {

// std::stof would take its decimal point from the process's locale.
float ToFloat(const std::string& text) {
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t{});
  char* end = nullptr;
  errno = 0;
  const float value = strtof_l(text.c_str(), &end, classic);
  if (end == text.c_str()) throw std::invalid_argument{"stof"};
  if (errno == ERANGE) throw std::out_of_range{"stof"};
  return value;
}

}  // namespace

std::string Value::GetTypeString() const {
  static constexpr const char* kWords[] = {"Object", "Array", "Number", "String",
                                           "True",   "False", "Null"};
  const auto index = static_cast<std::size_t>(type_);
  return index < std::size(kWords) ? kWords[index] : "???";
}

int Value::GetInteger() const { return IsNumber() ? std::stoi(GetString()) : -1; }

long long Value::GetInteger64() const { return IsNumber() ? std::stoll(GetString()) : -1; }

float Value::GetFloat() const { return IsNumber() ? ToFloat(GetString()) : -1; }

std::shared_ptr<Value> Value::GetObjectValue(std::string_view) const { return nullptr; }

std::shared_ptr<Value> Value::GetArrayValue(int) const { return nullptr; }

const Value::Members& Value::GetObjectValues() const {
  throw std::runtime_error{"JSON::Value::GetObjectValues - Value is not an Object. Actual type: " +
                           GetTypeString()};
}

const Value::Elements& Value::GetArrayValues() const {
  throw std::runtime_error{"JSON::Value::GetArrayValues - Value is not an Array. Actual type: " +
                           GetTypeString()};
}

std::shared_ptr<Value> Item::Clone() const { return std::make_shared<Item>(text_, GetType()); }

std::string Item::GetString() const { return IsString() || IsNumber() ? text_ : std::string{}; }

void Object::Set(std::string name, std::shared_ptr<Value> value) {
  if (const auto found = by_name_.find(name); found != by_name_.end()) {
    found->second->second = std::move(value);
    members_.splice(members_.end(), members_, found->second);
    return;
  }
  const auto member = members_.emplace(members_.end(), std::move(name), std::move(value));
  by_name_.emplace(member->first, member);
}

std::shared_ptr<Value> Object::Clone() const {
  auto copy = std::make_shared<Object>();
  for (const auto& [name, value] : members_) copy->Set(name, value->Clone());
  return copy;
}

std::shared_ptr<Value> Object::GetObjectValue(std::string_view name) const {
  const auto found = by_name_.find(name);
  return found == by_name_.end() ? nullptr : found->second->second;
}

std::shared_ptr<Value> Array::Clone() const {
  auto copy = std::make_shared<Array>();
  for (const auto& element : elements_) copy->Append(element->Clone());
  return copy;
}

std::shared_ptr<Value> Array::GetArrayValue(int index) const {
  return index >= 0 && index < std::ssize(elements_) ? elements_[index] : nullptr;
}

}  // namespace JSON
