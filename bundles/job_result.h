// The record in which a background job of the bundle writer reports its failure.
#pragma once

#include <string>
#include <string_view>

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

 private:
  HRESULT code_;
  std::string text_;
};
