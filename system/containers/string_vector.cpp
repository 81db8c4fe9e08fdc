#include "system/containers/string_vector.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "system/strings/unicode_string.h"

// The storage moves elements as bytes, which a lone pointer to a shared buffer survives.
static_assert(sizeof(VEKUnicodeString) == sizeof(void*));

using Vector = ZORVectorOfUnicodeString;

Vector::ZORVectorOfUnicodeString() : storage_{sizeof(VEKUnicodeString)} {}

Vector::ZORVectorOfUnicodeString(const Vector& other) : Vector{} {
  Reserve(other.Capacity());
  AppendAll(other);
}

Vector::ZORVectorOfUnicodeString(const Vector& other, int from, int to) : Vector{} {
  if (Failed(other.storage_.CheckRange(from, to))) return;
  Reserve(to - from);
  InsertRange(0, other, from, to);
}

Vector& Vector::operator=(const Vector& other) {
  if (this != &other) {
    Clear();
    AppendAll(other);
  }
  return *this;
}

Vector::~ZORVectorOfUnicodeString() { Clear(); }

VEKUnicodeString* Vector::Elements() const {
  return static_cast<VEKUnicodeString*>(storage_.data());
}

const VEKUnicodeString* Vector::begin() const { return Elements(); }
const VEKUnicodeString* Vector::end() const { return Elements() + Size(); }

HRESULT Vector::Clear() {
  std::destroy_n(Elements(), Size());
  return storage_.ReInit(0);
}

HRESULT Vector::Insert(int position, std::span<const VEKUnicodeString> strings) {
  // Making room would move or free the vector's own elements before they are read.
  std::vector<VEKUnicodeString> copies;
  if (!std::less{}(strings.data(), begin()) && std::less{}(strings.data(), end())) {
    copies.assign(strings.begin(), strings.end());
    strings = copies;
  }
  if (Failed(storage_.MakeRoom(position, static_cast<int>(strings.size())))) return kFail;
  std::uninitialized_copy(strings.begin(), strings.end(), Elements() + position);
  return kOk;
}

HRESULT Vector::InsertAt(int position, const VEKUnicodeString& string) {
  return InsertArray(position, &string, 1);
}

HRESULT Vector::InsertAt(int position, const Vector& strings) {
  return Insert(position, {strings.begin(), strings.end()});
}

HRESULT Vector::InsertRange(int position, const Vector& strings, int from, int to) {
  if (Failed(strings.storage_.CheckRange(from, to))) return kFail;
  return InsertArray(position, strings.begin() + from, to - from);
}

HRESULT Vector::InsertArray(int position, const VEKUnicodeString* strings, int count) {
  return strings && count > 0 ? Insert(position, {strings, strings + count}) : kFail;
}

HRESULT Vector::Take(int position, VEKUnicodeString& string) {
  return Failed(GetAt(position, string)) ? kFail : RemoveAt(position);
}

HRESULT Vector::RemoveAt(int position) {
  return Failed(storage_.CheckIndex(position)) ? kFail : RemoveRange(position, position + 1);
}

HRESULT Vector::RemoveRange(int from, int to) {
  if (Failed(storage_.CheckRange(from, to))) return kFail;
  std::destroy(Elements() + from, Elements() + to);
  storage_.Move(from, to, Size() - to);
  storage_.set_count(Size() - (to - from));
  return kOk;
}

HRESULT Vector::SetAt(int position, const VEKUnicodeString& string) {
  if (Failed(storage_.CheckIndex(position))) return kFail;
  (*this)[position] = string;
  return kOk;
}

HRESULT Vector::GetAt(int position, VEKUnicodeString& string) const {
  if (Failed(storage_.CheckIndex(position))) return kFail;
  string = (*this)[position];
  return kOk;
}

VEKUnicodeString* Vector::PointerAt(int position) {
  return Failed(storage_.CheckIndex(position)) ? nullptr : Elements() + position;
}

const VEKUnicodeString* Vector::PointerAt(int position) const {
  return Failed(storage_.CheckIndex(position)) ? nullptr : Elements() + position;
}

VEKUnicodeString& Vector::operator[](int position) { return Elements()[position]; }
const VEKUnicodeString& Vector::operator[](int position) const { return Elements()[position]; }

int Vector::Find(const VEKUnicodeString& string, int start) const {
  if (Failed(storage_.CheckIndex(start))) return -1;
  const VEKUnicodeString* found = std::find(begin() + start, end(), string);
  return found == end() ? -1 : static_cast<int>(found - begin());
}

HRESULT Vector::Sort(int (*compare)(const void*, const void*)) {
  if (!compare) return kFail;
  if (!IsEmpty()) std::qsort(storage_.data(), Size(), sizeof(VEKUnicodeString), compare);
  return kOk;
}

bool Vector::operator==(const Vector& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

Vector::iterator Vector::Begin() { return {*this, IsEmpty() ? iterator::kNoPosition : 0}; }
Vector::iterator Vector::Last() { return {*this, IsEmpty() ? iterator::kNoPosition : Size() - 1}; }

Vector::const_iterator Vector::Begin() const {
  return {*this, IsEmpty() ? iterator::kNoPosition : 0};
}

Vector::const_iterator Vector::Last() const {
  return {*this, IsEmpty() ? iterator::kNoPosition : Size() - 1};
}

HRESULT Vector::const_iterator::Next() {
  if (!vector_ || index_ < -1 || index_ >= vector_->Size()) return kFail;
  ++index_;
  return kOk;
}

HRESULT Vector::const_iterator::Previous() {
  if (!vector_ || index_ < 0 || index_ > vector_->Size()) return kFail;
  --index_;
  return kOk;
}

HRESULT Vector::const_iterator::Get(VEKUnicodeString& string) const {
  return vector_ ? vector_->GetAt(index_, string) : kFail;
}

const VEKUnicodeString* Vector::const_iterator::Current() const {
  return vector_ ? vector_->PointerAt(index_) : nullptr;
}

const VEKUnicodeString* Vector::const_iterator::PostNext() {
  return IsOut() ? nullptr : vector_->PointerAt(index_++);
}

const VEKUnicodeString* Vector::const_iterator::PostPrevious() {
  return IsOut() ? nullptr : vector_->PointerAt(index_--);
}

// Only a vector that may be changed can be bound to this kind of iterator.
Vector& Vector::iterator::Target() const { return const_cast<Vector&>(*vector_); }

HRESULT Vector::iterator::Set(const VEKUnicodeString& string) {
  return vector_ ? Target().SetAt(index_, string) : kFail;
}

HRESULT Vector::iterator::Insert(const VEKUnicodeString& string) {
  if (!vector_ || Failed(Target().InsertAt(index_, string))) return kFail;
  ++index_;
  return kOk;
}

HRESULT Vector::iterator::Insert(const Vector& strings) {
  const int inserted = strings.Size();
  if (!vector_ || Failed(Target().InsertAt(index_, strings))) return kFail;
  index_ += inserted;
  return kOk;
}

HRESULT Vector::iterator::RemoveForward() { return vector_ ? Target().RemoveAt(index_) : kFail; }

HRESULT Vector::iterator::RemoveBackward() {
  if (Failed(RemoveForward())) return kFail;
  --index_;
  return kOk;
}
