// Vectors of unicode strings.
#pragma once

#include <span>

#include "system/containers/array_storage.h"
#include "system/result.h"

class VEKUnicodeString;

// Positions count from 0, and ranges [from, to) must not be empty. Every refusal is kFail and
// changes nothing. What is inserted may come from the vector itself.
class ZORVectorOfUnicodeString {
 public:
  class const_iterator;
  class iterator;

  ZORVectorOfUnicodeString();
  ZORVectorOfUnicodeString(const ZORVectorOfUnicodeString& other);
  // Empty when the range is refused.
  ZORVectorOfUnicodeString(const ZORVectorOfUnicodeString& other, int from, int to);
  ZORVectorOfUnicodeString& operator=(const ZORVectorOfUnicodeString& other);
  ~ZORVectorOfUnicodeString();

  int Size() const { return storage_.count(); }
  int Capacity() const { return storage_.capacity(); }
  bool IsEmpty() const { return Size() == 0; }
  HRESULT Clear();
  HRESULT Reserve(int capacity) { return storage_.SetCapacity(capacity); }

  HRESULT InsertAt(int position, const VEKUnicodeString& string);
  HRESULT InsertAt(int position, const ZORVectorOfUnicodeString& strings);
  HRESULT InsertRange(int position, const ZORVectorOfUnicodeString& strings, int from, int to);
  HRESULT InsertArray(int position, const VEKUnicodeString* strings, int count);
  HRESULT PushFront(const VEKUnicodeString& string) { return InsertAt(0, string); }
  HRESULT PushBack(const VEKUnicodeString& string) { return InsertAt(Size(), string); }
  HRESULT PrependAll(const ZORVectorOfUnicodeString& strings) { return InsertAt(0, strings); }
  HRESULT AppendAll(const ZORVectorOfUnicodeString& strings) { return InsertAt(Size(), strings); }

  HRESULT PopFront(VEKUnicodeString& string) { return Take(0, string); }
  HRESULT PopBack(VEKUnicodeString& string) { return Take(Size() - 1, string); }
  HRESULT RemoveAt(int position);
  HRESULT RemoveRange(int from, int to);

  HRESULT SetAt(int position, const VEKUnicodeString& string);
  HRESULT GetAt(int position, VEKUnicodeString& string) const;
  // Null outside the vector.
  VEKUnicodeString* PointerAt(int position);
  const VEKUnicodeString* PointerAt(int position) const;
  // Unchecked.
  VEKUnicodeString& operator[](int position);
  const VEKUnicodeString& operator[](int position) const;

  // The first equal element at or after `start`, or -1.
  int Find(const VEKUnicodeString& string, int start = 0) const;
  // `compare` receives the addresses of two elements, as for qsort.
  HRESULT Sort(int (*compare)(const void*, const void*));
  bool operator==(const ZORVectorOfUnicodeString& other) const;

  iterator Begin();
  iterator Last();
  const_iterator Begin() const;
  const_iterator Last() const;

  // For range-based loops.
  const VEKUnicodeString* begin() const;
  const VEKUnicodeString* end() const;

 private:
  VEKUnicodeString* Elements() const;
  HRESULT Insert(int position, std::span<const VEKUnicodeString> strings);
  HRESULT Take(int position, VEKUnicodeString& string);

  VEKSysTSArrayListAbstractCtnr storage_;
};

// A position that may also stand just before the first or just behind the last element.
class ZORVectorOfUnicodeString::const_iterator {
 public:
  // The index of an iterator that is unbound or was made on an empty vector.
  static constexpr int kNoPosition = -2;

  const_iterator() = default;
  const_iterator(const ZORVectorOfUnicodeString& vector, int index)
      : vector_{&vector}, index_{index} {}

  HRESULT Next();
  HRESULT Previous();
  bool IsFirst() const { return index_ == 0; }
  bool IsLast() const { return vector_ && index_ == vector_->Size() - 1; }
  bool IsOut() const { return Current() == nullptr; }
  int GetIndex() const { return index_; }
  bool operator==(const const_iterator&) const = default;

  HRESULT Get(VEKUnicodeString& string) const;
  // Null when out.
  const VEKUnicodeString* Current() const;
  // The current element, and a step unless there is none.
  const VEKUnicodeString* PostNext();
  const VEKUnicodeString* PostPrevious();

 protected:
  const ZORVectorOfUnicodeString* vector_ = nullptr;
  int index_ = kNoPosition;
};

class ZORVectorOfUnicodeString::iterator : public const_iterator {
 public:
  iterator() = default;
  iterator(ZORVectorOfUnicodeString& vector, int index) : const_iterator{vector, index} {}

  HRESULT Set(const VEKUnicodeString& string);
  // Inserts before the current element and stays on that element.
  HRESULT Insert(const VEKUnicodeString& string);
  HRESULT Insert(const ZORVectorOfUnicodeString& strings);
  // Removes the current element and stands on the one after it, or before it.
  HRESULT RemoveForward();
  HRESULT RemoveBackward();

 private:
  ZORVectorOfUnicodeString& Target() const;
};

// The vector that VEKSysTSUnicodeString::Split fills.
class VEKSysTSVectorOfUnicodeString : public ZORVectorOfUnicodeString {
 public:
  using ZORVectorOfUnicodeString::ZORVectorOfUnicodeString;
};
