#include "system/paths/errors.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace {

struct Mapping {
  int error_number;
  std::uint16_t code;
};

constexpr Mapping kStorageCodes[] = {
    {ENOENT, 0x02}, {EIO, 0x1D},    {EBADF, 0x06},  {EAGAIN, 0x21},       {ENOMEM, 0x08},
    {EACCES, 0x05}, {EFAULT, 0xFC}, {EEXIST, 0x50}, {EINVAL, 0x57},       {ENFILE, 0x70},
    {EMFILE, 0x04}, {ENOSPC, 0x70}, {EROFS, 0x13},  {ENAMETOOLONG, 0xFC}, {EDQUOT, 0x1D}};
constexpr std::uint16_t kUnknownStorageCode = 0xFD;

constexpr Mapping kSystemCodes[] = {
    {ENOENT, 2},  {EINTR, 995},        {EBADF, 6},      {ENOMEM, 8}, {EACCES, 5},
    {EEXIST, 80}, {EINVAL, 87},        {ENFILE, 18},    {EMFILE, 4}, {ENOSPC, 112},
    {EROFS, 19},  {ENAMETOOLONG, 123}, {EOVERFLOW, 534}};

constexpr std::uint32_t kFailureBit = 0x80000000;
constexpr int kFacilityShift = 16;
constexpr std::uint32_t kFacilityMask = 0x7FFF;

std::optional<std::uint16_t> CodeOf(int error_number, std::span<const Mapping> table) {
  for (const Mapping& mapping : table) {
    if (mapping.error_number == error_number) return mapping.code;
  }
  return std::nullopt;
}

ZORSysFailure& LastFailure() {
  thread_local ZORSysFailure failure;
  return failure;
}

}  // namespace

HRESULT ZORSysErrorToSystemCode(int error_number) {
  const auto code = CodeOf(error_number, kSystemCodes);
  return code ? *code : kFail;
}

HRESULT ZORSysErrorToResult(int error_number, int facility) {
  const HRESULT code = facility == kFacilityStorage
                           ? CodeOf(error_number, kStorageCodes).value_or(kUnknownStorageCode)
                           : ZORSysErrorToSystemCode(error_number);
  return MakeResult(kFailureBit | static_cast<std::uint32_t>(facility) << kFacilityShift) | code;
}

HRESULT ZORSysCallFailed(std::string_view call, std::string_view path, int error_number) {
  const HRESULT result = ZORSysErrorToResult(error_number);
  LastFailure() = {.result = result,
                   .error_number = error_number,
                   .call = std::string{call},
                   .path = std::string{path},
                   .refusal = {}};
  return result;
}

HRESULT ZORSysCallRefused(std::string_view call, std::string_view path, std::string sentence) {
  const HRESULT result = ZORSysCallFailed(call, path, EACCES);
  while (sentence.ends_with('\n')) sentence.pop_back();
  LastFailure().refusal = std::move(sentence);
  return result;
}

HRESULT ZORSysNoteFailure(const ZORSysFailure& failure) {
  LastFailure() = failure;
  return failure.result;
}

std::optional<ZORSysFailure> ZORSysFailureBehind(HRESULT result) {
  const ZORSysFailure& last = LastFailure();
  if (Succeeded(result) || last.result != result) return std::nullopt;
  return last;
}

std::optional<int> ZORSysErrorOfResult(HRESULT result) {
  const auto bits = static_cast<std::uint32_t>(result);
  const auto facility = static_cast<int>(bits >> kFacilityShift & kFacilityMask);
  const auto code = static_cast<std::uint16_t>(bits);
  if (Succeeded(result)) return std::nullopt;
  std::optional<int> found;
  const auto table = facility == kFacilityStorage  ? std::span<const Mapping>{kStorageCodes}
                     : facility == kFacilitySystem ? std::span<const Mapping>{kSystemCodes}
                                                   : std::span<const Mapping>{};
  for (const Mapping& mapping : table) {
    if (mapping.code != code) continue;
    if (found) return std::nullopt;
    found = mapping.error_number;
  }
  return found;
}

HRESULT ZORSysResultOfCall(int status, int facility) {
  return status == 0 ? kOk : ZORSysErrorToResult(errno, facility);
}
