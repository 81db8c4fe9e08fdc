// The record in which a background job of the bundle writer reports its failure. It keeps the
// system's failure behind the code, which the job's thread noted, so that the thread that takes
// the record can note it again (ZORSysNoteFailure) and word it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "system/paths/errors.h"
#include "system/result.h"

class ZORSysRscResult {
 public:
  // A failure that concerns a file on disk.
  ZORSysRscResult(HRESULT code, std::string_view path);
  // A failure that concerns an entry of the bundle.
  ZORSysRscResult(HRESULT code, std::string_view folder, std::string_view name);

  HRESULT code() const { return code_; }
  // The path of the file or of the entry.
  const std::string& text() const { return text_; }
  // The call, the path and the error number behind code(), where the job's thread noted them.
  const std::optional<ZORSysFailure>& failure() const { return failure_; }

 private:
  HRESULT code_;
  std::string text_;
  std::optional<ZORSysFailure> failure_;
};
