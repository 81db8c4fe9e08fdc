#include "system/json/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "system/json/escapes.h"

// Growing an array must not copy its elements.
static_assert(std::is_nothrow_move_constructible_v<ZORSysJSONValue>);
static_assert(std::is_nothrow_move_constructible_v<ZORSysJSONPair>);

namespace {

// With every digit needed to read it back, and always with a '.', which marks it as a real.
std::string FormatReal(double real) {
  char digits[32];
  const auto written =
      std::to_chars(std::begin(digits), std::end(digits), real, std::chars_format::general,
                    std::numeric_limits<double>::max_digits10);
  std::string text{digits, written.ptr};
  if (text.find('.') == text.npos) text.insert(std::min(text.find('e'), text.size()), ".0");
  return text;
}

void WriteQuoted(VEKUnicodeString& out, const VEKUnicodeString& text) {
  out.Append(VEKUnicodeChar{'"'}).Append(text).Append(VEKUnicodeChar{'"'});
}

}  // namespace

template <typename Item>
ZORSysJSONContainer<Item>::ZORSysJSONContainer() = default;

template <typename Item>
ZORSysJSONContainer<Item>::~ZORSysJSONContainer() = default;

template <typename Item>
ZORSysJSONContainer<Item>::ZORSysJSONContainer(const ZORSysJSONContainer& other)
    : items_(other.items_),
      list_{other.list_ ? std::make_unique<ZORSysJSONList<Item>>(*other.list_) : nullptr} {}

template <typename Item>
ZORSysJSONContainer<Item>::ZORSysJSONContainer(ZORSysJSONContainer&& other) noexcept
    : has_storage_{false} {
  Swap(other);
}

// Both assignments take the argument first, as it may lie inside this container.
template <typename Item>
ZORSysJSONContainer<Item>& ZORSysJSONContainer<Item>::operator=(const ZORSysJSONContainer& other) {
  if (this != &other) ZORSysJSONContainer{other}.Swap(*this);
  return *this;
}

template <typename Item>
ZORSysJSONContainer<Item>& ZORSysJSONContainer<Item>::operator=(
    ZORSysJSONContainer&& other) noexcept {
  ZORSysJSONContainer{std::move(other)}.Swap(*this);
  return *this;
}

template <typename Item>
void ZORSysJSONContainer<Item>::Swap(ZORSysJSONContainer& other) noexcept {
  items_.swap(other.items_);
  list_.swap(other.list_);
  std::swap(has_storage_, other.has_storage_);
}

template <typename Item>
Item* ZORSysJSONContainer<Item>::Append(Item item) {
  return has_storage_ ? &items_.emplace_back(std::move(item)) : nullptr;
}

template <typename Item>
void ZORSysJSONContainer<Item>::Clear() {
  items_.clear();
  if (list_) list_->RemoveAll();
}

template <typename Item>
ZORSysJSONList<Item>& ZORSysJSONContainer<Item>::GetList() {
  if (!list_) list_ = std::make_unique<ZORSysJSONList<Item>>();
  list_->RemoveAll();
  for (const Item& item : items_) list_->Add(item);
  return *list_;
}

template <typename Item>
HRESULT ZORSysJSONContainer<Item>::Write(VEKUnicodeString& out, bool compact,
                                         const VEKUnicodeString& indentation) const {
  if (!has_storage_) return kNoObject;
  constexpr bool kIsObject = std::is_same_v<Item, ZORSysJSONPair>;
  const VEKUnicodeString inner = compact ? VEKUnicodeString{} : indentation + "\t";
  const auto begin_line = [&](const VEKUnicodeString& tabs) {
    if (!compact) out.Append(VEKUnicodeChar{'\n'}).Append(tabs);
  };
  HRESULT result = kOk;
  out.Append(VEKUnicodeChar{kIsObject ? '{' : '['});
  begin_line(inner);
  for (const Item& item : items_) {
    if (&item != begin()) {
      out.Append(VEKUnicodeChar{','});
      begin_line(inner);
    }
    if (Failed(item.Write(out, compact, inner))) result = kFail;
  }
  begin_line(indentation);
  out.Append(VEKUnicodeChar{kIsObject ? '}' : ']'});
  return result;
}

template class ZORSysJSONContainer<ZORSysJSONValue>;
template class ZORSysJSONContainer<ZORSysJSONPair>;

ZORSysJSONObject::ZORSysJSONObject(ZORSysJSONPair member) { Append(std::move(member)); }

void ZORSysJSONObject::Assign(ZORSysJSONPair member) {
  Clear();
  Append(std::move(member));
}

void ZORSysJSONObject::Assign(const char* name, ZORSysJSONValue value) {
  Assign({name, std::move(value)});
}

void ZORSysJSONObject::Assign(VEKUnicodeString name, ZORSysJSONValue value) {
  Assign({std::move(name), std::move(value)});
}

const ZORSysJSONValue& ZORSysJSONObject::Member(const char* name) const {
  static const ZORSysJSONValue missing;
  if (!name) return missing;
  const VEKUnicodeString wanted = VEKUnicodeString::FromUTF8(name);
  for (const ZORSysJSONPair& member : *this) {
    if (member.name() == wanted) return member.value();
  }
  return missing;
}

ZORSysJSONValue::ZORSysJSONValue(const char* text, bool escape) {
  if (text) SetString(VEKUnicodeString::FromUTF8(text), escape);
}

ZORSysJSONValue::ZORSysJSONValue(VEKUnicodeString text, bool escape)
    : kind_{Kind::kString},
      encoded_{escape},
      string_{escape ? ZORSysJSONEscape(text) : std::move(text)} {}

void ZORSysJSONValue::Swap(ZORSysJSONValue& other) noexcept {
  std::swap(kind_, other.kind_);
  std::swap(encoded_, other.encoded_);
  std::swap(integer_, other.integer_);
  std::swap(real_, other.real_);
  std::swap(string_, other.string_);
  array_.Swap(other.array_);
  object_.Swap(other.object_);
}

void ZORSysJSONValue::Clear() {
  kind_ = Kind::kNull;
  encoded_ = false;
  integer_ = 0;
  real_ = 0;
  string_ = VEKUnicodeString{};
  array_.Clear();
  object_.Clear();
}

HRESULT ZORSysJSONValue::GetString(VEKUnicodeString& text, bool decode) const {
  if (encoded_ || decode) return ZORSysJSONUnescape(string_, text);
  text = string_;
  return kOk;
}

HRESULT ZORSysJSONValue::Write(VEKUnicodeString& out, bool compact,
                               const VEKUnicodeString& indentation) const {
  switch (kind_) {
    case Kind::kNull:
      out += "null";
      break;
    case Kind::kBoolean:
      out += boolean() ? "true" : "false";
      break;
    case Kind::kInteger:
      out += std::to_string(integer_).c_str();
      break;
    case Kind::kReal:
      out += std::isfinite(real_) ? FormatReal(real_).c_str() : "null";
      return std::isfinite(real_) ? kOk : kFail;
    case Kind::kString:
      WriteQuoted(out, string_);
      break;
    case Kind::kObject:
      return object_.Write(out, compact, indentation);
    case Kind::kArray:
      return array_.Write(out, compact, indentation);
  }
  return kOk;
}

ZORSysJSONPair::ZORSysJSONPair(const char* name, ZORSysJSONValue value) {
  if (name) Set(name, std::move(value));
}

void ZORSysJSONPair::Set(const char* name, ZORSysJSONValue value) {
  SetName(name);
  Set(std::move(value));
}

void ZORSysJSONPair::Set(VEKUnicodeString name, ZORSysJSONValue value) {
  SetName(std::move(name));
  Set(std::move(value));
}

void ZORSysJSONPair::SetName(const char* name) {
  name_ = VEKUnicodeString::FromUTF8(name ? name : "");
}

HRESULT ZORSysJSONPair::Write(VEKUnicodeString& out, bool compact,
                              const VEKUnicodeString& indentation) const {
  WriteQuoted(out, name_);
  out.Append(VEKUnicodeChar{':'});
  return value_.Write(out, compact, indentation);
}
