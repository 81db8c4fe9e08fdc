// The per-thread pool that recycles the small memory blocks of strings without locking.
//
// The pool is forbidden when ZORStringRecyclePoolForceEnable is 0, or when that variable is unset
// and ReplayPurify is set, so that a memory checker sees every block.
#pragma once

#include <cstddef>

#include "system/result.h"

// Switches the calling thread's pool; switching it off frees its blocks. Answers kFalse when it
// was in that state already and kAccessDenied when the pool is forbidden.
HRESULT ZORSysStringRecyclePoolSetMode(int on);

namespace recycle_pool {

inline constexpr std::size_t kGranularity = 8;

// The size of the block that a request obtains.
constexpr std::size_t GrantedSize(std::size_t size) {
  return (size + kGranularity - 1) / kGranularity * kGranularity;
}

// Faulting a long text's memory in page by page costs more than converting the text. This advises
// the system about an untouched block, and does nothing for a small one.
void PreferHugePages(void* block, std::size_t size);

// Null when memory is short. `size` is not 0.
void* Allocate(std::size_t size);

// Any thread may release a block, with the size requested or granted.
void Release(void* block, std::size_t size);

}  // namespace recycle_pool
