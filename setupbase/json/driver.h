// Holds one JSON document, built step by step or parsed from text.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "setupbase/json/value.h"

namespace JSON {

// Values go into the current container. An empty object or array that is added becomes the current
// container until CloseCurrentValue; one that already has content is stored as it is.
class Driver {
 public:
  // The root; null, or the empty text, while there is no document.
  std::shared_ptr<Value> GetValue() const { return root_; }
  std::string GetJSON() const;

  // Drops the document. A pending member name stays.
  void ResetParser();
  // Each replaces the document and makes the new root the current container.
  void NewObject();
  void NewArray();
  bool UseValue(std::shared_ptr<Value> value);  // False, and no change, unless it is a container.
  // False, with no document left, on a syntax error. parser.h describes the language.
  bool Parse(std::istream& input);
  bool Parse(std::string_view text);

  // Each is false, and changes nothing, for a null value or the wrong kind of current container.
  bool AddToObject(std::string name, std::shared_ptr<Value> value);
  bool AddToArray(std::shared_ptr<Value> value);
  // Appends to an array, sets the member named by SetNextObjectKey in an object, or takes a
  // container as the root when none is open.
  bool Add(std::shared_ptr<Value> value);
  void SetNextObjectKey(std::string name) { next_name_ = std::move(name); }
  void CloseCurrentValue();

  static std::shared_ptr<Value> CreateObject();
  static std::shared_ptr<Value> CreateArray();
  static std::shared_ptr<Value> CreateNumber(std::string_view text);  // The text is not examined.
  template <typename Number>
  requires(!std::is_convertible_v<const Number&, std::string_view>) static std::shared_ptr<
      Value> CreateNumber(const Number& value) {
    if constexpr (std::is_floating_point_v<Number>) {
      return CreateFraction(value);
    } else {
      return CreateNumber(std::to_string(value));
    }
  }
  static std::shared_ptr<Value> CreateString(std::string text, bool empty_is_null);
  static std::shared_ptr<Value> CreateTrue();
  static std::shared_ptr<Value> CreateFalse();
  static std::shared_ptr<Value> CreateNull();
  static std::shared_ptr<Value> CreateBoolean(bool value);

  // Member lookups. `object` may be null or any kind of value.
  static bool HasAttribute(const std::shared_ptr<Value>& object, const std::string& name);
  static std::shared_ptr<Value> FindAttribute(const std::shared_ptr<Value>& object,
                                              const std::string& name);
  // Each throws std::runtime_error, leaving `result` alone, unless a member of that kind exists.
  static void GetAttribute(const std::shared_ptr<Value>& object, const std::string& name,
                           int& result);
  static void GetAttribute(const std::shared_ptr<Value>& object, const std::string& name,
                           float& result);
  static void GetAttribute(const std::shared_ptr<Value>& object, const std::string& name,
                           long long& result);
  static void GetAttribute(const std::shared_ptr<Value>& object, const std::string& name,
                           bool& result);
  static void GetAttribute(const std::shared_ptr<Value>& object, const std::string& name,
                           std::string& result);
  static void GetAttribute(const std::shared_ptr<Value>& object, const std::string& name,
                           std::shared_ptr<Value>& container);

  // Decodes the one-letter escapes. Any other, \uXXXX included, stays as written.
  static std::string RemoveJSONEscaping(std::string_view text);

 private:
  static std::shared_ptr<Value> CreateFraction(double value);
  bool IsCurrent(Type type) const;
  void OpenIfEmptyContainer(std::shared_ptr<Value> value);

  std::shared_ptr<Value> root_;
  std::vector<std::shared_ptr<Value>> open_containers_;  // The current one is last.
  std::string next_name_;
};

}  // namespace JSON
