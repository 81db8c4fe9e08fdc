#include "engine/core/msg_catalog.h"

#include <utility>

#include "platform/catalogs/msg_catalog.h"
#include "system/strings/unicode_string.h"

namespace {

std::string MakeFallback(const std::string& catalog, const std::string& key,
                         const std::vector<std::string>& parameters) {
  std::string text = catalog + '.' + key + '(';
  const char* separator = "";
  for (const std::string& parameter : parameters) {
    text.append(std::exchange(separator, ", ")).append(parameter);
  }
  return text + ')';
}

}  // namespace

std::string ZORInsMsgCatalog::BuildMessage(const std::string& catalog, const std::string& key,
                                           const std::vector<std::string>& parameters,
                                           bool* found) {
  const std::string fallback = MakeFallback(catalog, key, parameters);
  std::string text = VEKMsgCatalog::BuildMessage(catalog, key, parameters, fallback);
  if (found != nullptr) *found = text != fallback;
  return text;
}

std::string ZORInsMsgCatalog::ConvertToUTF8(const VEKUnicodeString& text) { return text.ToUTF8(); }
