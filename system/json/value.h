// The JSON document model and its writer.
//
// Texts are stored as they are written: the writer escapes nothing and the reader decodes nothing.
// A string is escaped when it is stored with the escape flag. Every `const char*` is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "system/result.h"
#include "system/strings/unicode_string.h"

class ZORSysJSONPair;
class ZORSysJSONValue;

enum class ZORSysJSONKind { kNull, kBoolean, kInteger, kReal, kString, kObject, kArray };

class ZORSysJSONBase {
 public:
  virtual ~ZORSysJSONBase() = default;

  // Appends the text. Unless `compact`, each element has its own line, one tab deeper than
  // `indentation`. After a failure the rest is still written: kFail for a real that is not finite
  // (written as null) or a failing element, kNoObject for a container that was moved from.
  virtual HRESULT Write(VEKUnicodeString& out, bool compact,
                        const VEKUnicodeString& indentation = {}) const = 0;
};

// Copies of a container's items, with a cursor.
template <typename Item>
class ZORSysJSONList {
 public:
  // Answers the stored copy.
  Item* Add(const Item& item) { return &items_.emplace_back(item); }
  // Null behind the last item.
  Item* GetFirst() {
    next_ = 0;
    return GetNext();
  }
  Item* GetNext() { return next_ < items_.size() ? &items_[next_++] : nullptr; }
  std::size_t Count() const { return items_.size(); }
  void RemoveAll() { *this = {}; }

 private:
  std::deque<Item> items_;
  std::size_t next_ = 0;
};

using ZORSysJSONValueList = ZORSysJSONList<ZORSysJSONValue>;
using ZORSysJSONPairList = ZORSysJSONList<ZORSysJSONPair>;

// What arrays and objects share. Copies are deep. A container that was moved from has no storage:
// it ignores additions and cannot be written until something is assigned to it.
template <typename Item>
class ZORSysJSONContainer : public ZORSysJSONBase {
 public:
  ZORSysJSONContainer();
  ZORSysJSONContainer(const ZORSysJSONContainer& other);
  ZORSysJSONContainer(ZORSysJSONContainer&& other) noexcept;
  ZORSysJSONContainer& operator=(const ZORSysJSONContainer& other);
  ZORSysJSONContainer& operator=(ZORSysJSONContainer&& other) noexcept;
  ~ZORSysJSONContainer() override;

  // Answers the stored item, which the next addition may move; null without storage.
  Item* Append(Item item);
  void Clear();
  void Swap(ZORSysJSONContainer& other) noexcept;

  std::size_t size() const { return items_.size(); }
  Item* begin() { return items_.data(); }
  Item* end() { return begin() + size(); }
  const Item* begin() const { return items_.data(); }
  const Item* end() const { return begin() + size(); }

  // Refills the container's list with copies of its items.
  ZORSysJSONList<Item>& GetList();

  HRESULT Write(VEKUnicodeString& out, bool compact,
                const VEKUnicodeString& indentation = {}) const override;

 private:
  std::vector<Item> items_;
  std::unique_ptr<ZORSysJSONList<Item>> list_;
  bool has_storage_ = true;
};

class ZORSysJSONArray : public ZORSysJSONContainer<ZORSysJSONValue> {};

// Members keep their order, and names may repeat.
class ZORSysJSONObject : public ZORSysJSONContainer<ZORSysJSONPair> {
 public:
  ZORSysJSONObject() = default;
  explicit ZORSysJSONObject(ZORSysJSONPair member);

  // Makes this the only member.
  void Assign(ZORSysJSONPair member);
  void Assign(const char* name, ZORSysJSONValue value);
  void Assign(VEKUnicodeString name, ZORSysJSONValue value);

  // The first member of that name, or one shared null value.
  const ZORSysJSONValue& Member(const char* name) const;
};

// Whatever is given to a setter may be a part of the value itself.
class ZORSysJSONValue : public ZORSysJSONBase {
 public:
  using Kind = ZORSysJSONKind;

  ZORSysJSONValue() = default;
  ZORSysJSONValue(bool boolean) : kind_{Kind::kBoolean}, integer_{boolean} {}
  ZORSysJSONValue(std::int32_t integer) : kind_{Kind::kInteger}, integer_{integer} {}
  ZORSysJSONValue(std::int64_t integer) : kind_{Kind::kInteger}, integer_{integer} {}
  ZORSysJSONValue(double real) : kind_{Kind::kReal}, real_{real} {}
  // A null text gives a null value.
  ZORSysJSONValue(const char* text, bool escape = false);
  ZORSysJSONValue(VEKUnicodeString text, bool escape = false);
  ZORSysJSONValue(ZORSysJSONArray array) : kind_{Kind::kArray}, array_{std::move(array)} {}
  ZORSysJSONValue(ZORSysJSONObject object) : kind_{Kind::kObject}, object_{std::move(object)} {}

  ZORSysJSONValue(const ZORSysJSONValue&) = default;
  // Leaves `other` null.
  ZORSysJSONValue(ZORSysJSONValue&& other) noexcept { Swap(other); }
  ZORSysJSONValue& operator=(ZORSysJSONValue other) noexcept {
    Swap(other);
    return *this;
  }

  void Clear();
  void SetBoolean(bool boolean) { *this = boolean; }
  void SetInteger(std::int64_t integer) { *this = integer; }
  void SetReal(double real) { *this = real; }
  void SetString(const char* text, bool escape = false) { *this = {text, escape}; }
  void SetString(const VEKUnicodeString& text, bool escape = false) { *this = {text, escape}; }
  // Leaves `text` empty.
  void TakeString(VEKUnicodeString& text, bool escape = false) {
    *this = {std::move(text), escape};
  }
  void SetArray(ZORSysJSONArray array) { *this = std::move(array); }
  void SetObject(ZORSysJSONObject object) { *this = std::move(object); }

  // Only the part that the kind names is meaningful.
  Kind kind() const { return kind_; }
  bool boolean() const { return integer_ != 0; }
  std::int64_t integer() const { return integer_; }
  double real() const { return real_; }
  ZORSysJSONArray& array() { return array_; }
  const ZORSysJSONArray& array() const { return array_; }
  ZORSysJSONObject& object() { return object_; }
  const ZORSysJSONObject& object() const { return object_; }

  // Decodes the escapes when asked to, or when the text was stored with the escape flag. A bad
  // escape answers kUnexpected and gives the text before it.
  HRESULT GetString(VEKUnicodeString& text, bool decode = false) const;
  const ZORSysJSONValue& Member(const char* name) const { return object_.Member(name); }

  HRESULT Write(VEKUnicodeString& out, bool compact,
                const VEKUnicodeString& indentation = {}) const override;

 private:
  void Swap(ZORSysJSONValue& other) noexcept;

  Kind kind_ = Kind::kNull;
  bool encoded_ = false;
  std::int64_t integer_ = 0;
  double real_ = 0;
  VEKUnicodeString string_;
  ZORSysJSONArray array_;
  ZORSysJSONObject object_;
};

// A member of an object.
class ZORSysJSONPair : public ZORSysJSONBase {
 public:
  ZORSysJSONPair() = default;
  // A null name leaves the pair unnamed and null.
  ZORSysJSONPair(const char* name, ZORSysJSONValue value);
  ZORSysJSONPair(VEKUnicodeString name, ZORSysJSONValue value)
      : name_{std::move(name)}, value_{std::move(value)} {}

  void Set(ZORSysJSONValue value) { value_ = std::move(value); }
  void Set(const char* name, ZORSysJSONValue value);
  void Set(VEKUnicodeString name, ZORSysJSONValue value);
  // A null text empties the name.
  void SetName(const char* name);
  void SetName(VEKUnicodeString name) { name_ = std::move(name); }

  const VEKUnicodeString& name() const { return name_; }
  ZORSysJSONValue& value() { return value_; }
  const ZORSysJSONValue& value() const { return value_; }

  HRESULT Write(VEKUnicodeString& out, bool compact,
                const VEKUnicodeString& indentation = {}) const override;

 private:
  VEKUnicodeString name_;
  ZORSysJSONValue value_;
};

extern template class ZORSysJSONContainer<ZORSysJSONValue>;
extern template class ZORSysJSONContainer<ZORSysJSONPair>;
