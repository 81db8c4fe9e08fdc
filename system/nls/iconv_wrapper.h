// iconv for many threads.
#pragma once

#include <iconv.h>

#include <cstdint>

#include "system/result.h"

// Names one direction of a pair of code sets; the even handle and the next are opposites.
using IConvDesc_t = std::int32_t;

// A descriptor must not be shared between threads, so converters keep handles, and each thread
// gets descriptors of its own, opened on first use and afterwards found without locking.
class ZORSysIConvTSWrap {
 public:
  static iconv_t NoDescriptor() { return reinterpret_cast<iconv_t>(-1); }

  // Does not check that iconv knows the names. kFail for null and after EndSession.
  static HRESULT Register(const char* target, const char* source, IConvDesc_t* handle);

  // NoDescriptor() for an unknown handle or code set, and after EndSession. The caller resets the
  // shift state after use.
  static iconv_t GetDescriptor(IConvDesc_t handle);

  // Closes the descriptors of all threads, none of which may be converting.
  static HRESULT EndSession();

  // Diagnostics are written when QMB_QTX_IN is set.
  static bool IsVerbose();
};
