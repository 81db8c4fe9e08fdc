// Looks into the resource bundle of a folder.
#pragma once

#include <string>

#include "engine/actions/files/bundle.h"

namespace test {

inline std::string EntryOf(const std::string& folder, const std::string& name) {
  ZORInsBundle bundle;
  bundle.SetPath(folder);
  if (!bundle.HasEntry(name)) return "(no entry)";
  std::string content(bundle.GetReadEntrySize().value(), '\0');
  return IsSuccess(bundle.ReadEntry(content.data(), content.size())) ? content : "(unreadable)";
}

}  // namespace test
