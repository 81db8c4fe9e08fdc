#include "system/paths/services.h"

#include <memory>

#include "system/paths/errors.h"
#include "system/strings/unicode_string.h"
#include "system/sync/library_manager.h"

namespace sysnet {
namespace {

template <typename Function>
Function* FindService(const char* name) {
  return reinterpret_cast<Function*>(VEKThrLibraryManager::GetFunctionAddress("RW4GROUP", name));
}

}  // namespace

HRESULT StatAddress(const std::string& address, struct stat& record) {
  const auto service = FindService<HRESULT(const char*, struct stat*)>("HttpInfo");
  return service ? service(address.c_str(), &record) : kServiceMissing;
}

HRESULT ResolveRealPath(const VEKUnicodeString& path, VEKUnicodeString& real_path) {
  const auto service =
      FindService<HRESULT(const VEKUC2Bytes*, VEKUC2Bytes**, long, long, long)>("ZORGetRealPath");
  if (!service) return kNotImplemented;
  VEKUC2Bytes* answer = nullptr;
  const HRESULT result = service(path.ConvertToUCChar(), &answer, 0, 0, 1);
  if (Failed(result)) return result;
  const std::unique_ptr<VEKUC2Bytes[]> owned{answer};
  if (!answer || !*answer) return kFail;
  real_path = VEKUnicodeString::FromUTF16(answer);
  return kOk;
}

}  // namespace sysnet
