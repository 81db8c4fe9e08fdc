// JSON values: scalars, objects whose members keep their order, and arrays.
//
// Values are held by shared pointers, so one value may sit in several containers. A number keeps
// the text it was given and is converted only on request. Driver builds and parses documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace JSON {

enum class Type : std::int32_t { kObject, kArray, kNumber, kString, kTrue, kFalse, kNull };

class Value {
 public:
  using Members = std::list<std::pair<const std::string, std::shared_ptr<Value>>>;
  using Elements = std::vector<std::shared_ptr<Value>>;

  virtual ~Value() = default;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  // A deep copy that shares no node with this one.
  virtual std::shared_ptr<Value> Clone() const = 0;
  // The number of members or elements; 0 for a scalar.
  virtual std::size_t GetSize() const { return 0; }

  // Both forms escape string values. A member name is stored in its escaped form when it was read
  // from text, so the writer keeps its escapes and escapes only what would break the text: a
  // quote, a backslash that starts no escape, and the bytes below 32.
  virtual void PrintCompact(std::ostream& output) const = 0;
  // Four spaces to a level. Starts where the output stands and ends without a line feed.
  virtual void PrintIndented(std::ostream& output, unsigned level) const = 0;
  std::string GetJSON() const;  // The compact form.

  Type GetType() const { return type_; }
  std::string GetTypeString() const;
  bool IsObject() const { return type_ == Type::kObject; }
  bool IsArray() const { return type_ == Type::kArray; }
  bool IsNumber() const { return type_ == Type::kNumber; }
  bool IsString() const { return type_ == Type::kString; }
  bool IsTrue() const { return type_ == Type::kTrue; }
  bool IsFalse() const { return type_ == Type::kFalse; }
  bool IsNull() const { return type_ == Type::kNull; }
  bool IsBoolean() const { return IsTrue() || IsFalse(); }
  bool IsContainer() const { return IsObject() || IsArray(); }

  bool GetBoolean() const { return IsTrue(); }
  // -1 unless this is a number. They ignore the locale and throw as std::stoi and its kin do.
  int GetInteger() const;
  long long GetInteger64() const;
  float GetFloat() const;
  // The text of a string or a number; otherwise empty.
  virtual std::string GetString() const { return {}; }

  // Null when there is no such member or element, or this is another kind of value.
  virtual std::shared_ptr<Value> GetObjectValue(std::string_view name) const;
  virtual std::shared_ptr<Value> GetArrayValue(int index) const;
  // Throw std::runtime_error for another kind of value.
  virtual const Members& GetObjectValues() const;
  virtual const Elements& GetArrayValues() const;

 protected:
  explicit Value(Type type) : type_(type) {}

 private:
  const Type type_;
};

// A number, a string, true, false or null.
class Item final : public Value {
 public:
  explicit Item(Type type) : Value(type) {}
  Item(std::string text, Type type) : Value(type), text_(std::move(text)) {}

  std::shared_ptr<Value> Clone() const override;
  void PrintCompact(std::ostream& output) const override;
  void PrintIndented(std::ostream& output, unsigned level) const override;
  std::string GetString() const override;

 private:
  std::string text_;
};

class Object final : public Value {
 public:
  Object() : Value(Type::kObject) {}

  // A member that is set again moves to the end.
  void Set(std::string name, std::shared_ptr<Value> value);

  std::shared_ptr<Value> Clone() const override;
  std::size_t GetSize() const override { return members_.size(); }
  void PrintCompact(std::ostream& output) const override;
  void PrintIndented(std::ostream& output, unsigned level) const override;
  std::shared_ptr<Value> GetObjectValue(std::string_view name) const override;
  const Members& GetObjectValues() const override { return members_; }

 private:
  Members members_;
  std::unordered_map<std::string_view, Members::iterator> by_name_;  // Keys point into members_.
};

class Array final : public Value {
 public:
  Array() : Value(Type::kArray) {}

  void Append(std::shared_ptr<Value> value) { elements_.push_back(std::move(value)); }

  std::shared_ptr<Value> Clone() const override;
  std::size_t GetSize() const override { return elements_.size(); }
  void PrintCompact(std::ostream& output) const override;
  void PrintIndented(std::ostream& output, unsigned level) const override;
  std::shared_ptr<Value> GetArrayValue(int index) const override;
  const Elements& GetArrayValues() const override { return elements_; }

 private:
  Elements elements_;
};

}  // namespace JSON
