// The places that trace lines go to.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "system/trace/configuration.h"

// Once opened, any thread may write, and lines never interleave. Destruction deletes a file that
// stayed empty, and its folder when nothing else is in it.
class ZORSysTraceObjBase {
 public:
  static std::unique_ptr<ZORSysTraceObjBase> Create(ZORSysTraceSettings settings);

  virtual ~ZORSysTraceObjBase() = default;

  const ZORSysTraceSettings& settings() const { return settings_; }

  virtual bool Open() = 0;
  // `tag` tells the kind of the line, and `text` is the rest of it.
  virtual bool Write(std::string_view tag, const std::string& text) = 0;

 protected:
  explicit ZORSysTraceObjBase(ZORSysTraceSettings settings) : settings_{std::move(settings)} {}

 private:
  const ZORSysTraceSettings settings_;
};
