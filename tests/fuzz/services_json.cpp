// The system services' JSON reader, in its three forms: values, events and a query. A document it
// reads must be written as text that it reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "system/json/document.h"
#include "system/json/query.h"
#include "system/json/traverse.h"

namespace {

std::string Written(const char* text) {
  ZORSysJSON json;
  if (Failed(json.Parse(text))) return {};
  VEKUnicodeString out;
  return json.ToString(out, /*compact=*/true).ToUTF8();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text{reinterpret_cast<const char*>(data), size};
  const std::string written = Written(text.c_str());
  if (!written.empty() && Written(written.c_str()) != written) std::abort();

  ZORSysJSONTraverse events;
  ZORSysJSON{}.Parse(text.c_str(), events);

  ZORSysJSONQuery query;
  if (Succeeded(ZORSysJSON{}.ParseForQuery(query, text.c_str()))) query.GetToken("a");
  return 0;
}
