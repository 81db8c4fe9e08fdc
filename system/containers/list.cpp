#include "system/containers/list.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

ZORSysList::~ZORSysList() {
  while (head_) delete std::exchange(head_, head_->next);
}

ZORSysList& ZORSysList::copylist(const ZORSysList& source) {
  if (&source == this) return *this;
  removeall();
  for (const Element* element = source.head_; element; element = element->next)
    addtail(element->item);
  return *this;
}

void* ZORSysList::GetFirst() {
  cursor_ = head_;
  return ItemOf(cursor_);
}

void* ZORSysList::GetNext() {
  if (cursor_) cursor_ = cursor_ == tail_ && IsCircular() ? head_ : cursor_->next;
  return ItemOf(cursor_);
}

void* ZORSysList::GetLast() {
  cursor_ = IsCircular() ? head_ : tail_;
  return ItemOf(cursor_);
}

void* ZORSysList::GetPrevious() {
  if (cursor_) cursor_ = cursor_ == head_ && IsCircular() ? tail_ : cursor_->previous;
  return ItemOf(cursor_);
}

ZORSysList::Element* ZORSysList::Add(const void* item) {
  if (!item) return nullptr;
  if (!IsSorted() && allow_duplicates_) return addtail(item);

  Element* next = head_;
  for (; next; next = next->next) {
    if (!next->item) continue;
    const int order = ChildCompareItem(next->item, item);
    if (order < 0 && IsSorted()) break;
    if (order == 0 && !allow_duplicates_) {
      cursor_ = next;
      return nullptr;
    }
  }
  if (IsSorted()) cursor_ = next;
  return next ? addbefore(item, next) : addtail(item);
}

ZORSysList::Element* ZORSysList::addtail(const void* item) {
  return InsertBetween(tail_, item, nullptr);
}

ZORSysList::Element* ZORSysList::addhead(const void* item) {
  return item ? InsertBetween(nullptr, item, head_) : nullptr;
}

ZORSysList::Element* ZORSysList::addafter(const void* item, Element* element) {
  return item && element ? InsertBetween(element, item, element->next) : nullptr;
}

ZORSysList::Element* ZORSysList::addbefore(const void* item, Element* element) {
  return item && element ? InsertBetween(element->previous, item, element) : nullptr;
}

ZORSysList::Element* ZORSysList::removeat(Element* element) {
  if (!element) return nullptr;
  const auto [item, next, previous] = *element;
  Element*& from_before = previous ? previous->next : head_;
  Element*& from_behind = next ? next->previous : tail_;
  if (from_before != element || from_behind != element) return nullptr;  // Another list's end.

  from_before = next;
  from_behind = previous;
  if (cursor_ == element) cursor_ = nullptr;
  --count_;
  delete element;
  ChildDeleteItem(item);
  return next ? next : previous;
}

ZORSysList::Element* ZORSysList::Remove(const void* item) {
  for (cursor_ = head_; ItemOf(cursor_); cursor_ = cursor_->next)
    if (ChildCompareItem(cursor_->item, item) == 0) return removeat(cursor_);
  return nullptr;
}

ZORSysList::Element* ZORSysList::Remove(unsigned long position) {
  if (position >= count_) return nullptr;
  for (cursor_ = head_; position > 0; --position) cursor_ = cursor_->next;
  return removeat(cursor_);
}

void ZORSysList::removeall() {
  while (tail_) removetail();
}

bool ZORSysList::IsSorted() const {
  return type_ == kSorted || type_ == kLinkedSorted || type_ == kCircularSorted;
}

bool ZORSysList::IsCircular() const { return type_ == kCircular || type_ == kCircularSorted; }

ZORSysList::Element* ZORSysList::InsertBetween(Element* previous, const void* item, Element* next) {
  auto* const element = new Element{ChildCopyItem(item), next, previous};
  (previous ? previous->next : head_) = element;
  (next ? next->previous : tail_) = element;
  ++count_;
  return element;
}

void* ZORSysListPtr::ChildCopyItem(const void* item) const { return const_cast<void*>(item); }

int ZORSysListPtr::ChildCompareItem(const void* stored, const void* given) const {
  if (stored == given) return 0;
  return std::less<>{}(stored, given) ? -1 : 1;
}

void* ZORSysListStr::ChildCopyItem(const void* item) const {
  return item ? strdup(static_cast<const char*>(item)) : nullptr;
}

void ZORSysListStr::ChildDeleteItem(void* item) const { std::free(item); }

int ZORSysListStr::ChildCompareItem(const void* stored, const void* given) const {
  if (!stored || !given) return 0;
  return std::strcmp(static_cast<const char*>(given), static_cast<const char*>(stored));
}
