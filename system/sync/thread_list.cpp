#include "system/sync/thread_list.h"

#include <utility>

#include "system/sync/threads.h"

VEKListThreads::~VEKListThreads() {
  while (first_) delete std::exchange(first_, first_->GetNext());
}

VEKListThreads& VEKListThreads::Main() {
  // Never destroyed: static thread objects leave the list during exit.
  static VEKListThreads& list = *[] {
    auto* created = new VEKListThreads;
    created->CreateMutex();
    return created;
  }();
  return list;
}

void VEKListThreads::CreateMutex() {
  if (!mutex_) mutex_ = std::make_unique<VEKMutex>();
}

std::unique_lock<VEKMutex> VEKListThreads::Lock() const {
  return mutex_ ? std::unique_lock{*mutex_} : std::unique_lock<VEKMutex>{};
}

VEKListThreadsElem* VEKListThreads::GetFirst() const {
  const auto lock = Lock();
  return first_;
}

void VEKListThreads::AddThread(VEKThreads* thread) {
  if (!thread) return;
  const auto lock = Lock();
  auto* element = new VEKListThreadsElem{thread};
  element->SetPrev(last_);
  if (last_) {
    last_->SetNext(element);
  } else {
    first_ = element;
  }
  last_ = element;
}

int VEKListThreads::RemoveThread(VEKThreads* thread) {
  const auto lock = Lock();
  VEKListThreadsElem* element = first_;
  while (element && element->GetThread() != thread) element = element->GetNext();
  if (!element) return 1;

  VEKListThreadsElem* const previous = element->GetPrev();
  VEKListThreadsElem* const next = element->GetNext();
  if (previous) previous->SetNext(next);
  if (next) next->SetPrev(previous);
  if (element == first_) first_ = next;
  if (element == last_) last_ = previous;
  delete element;
  return 0;
}

VEKThreads* VEKListThreads::FindThread(unsigned long id) const {
  const auto lock = Lock();
  for (const VEKListThreadsElem* element = first_; element; element = element->GetNext()) {
    // No virtual call, as another thread may be constructing or destroying a subclass.
    if (element->GetThread()->VEKThreads::GetThreadId() == id) return element->GetThread();
  }
  return nullptr;
}

VEKListThreadsElem* GetFirstThreadsFromMainList() { return VEKListThreads::Main().GetFirst(); }
