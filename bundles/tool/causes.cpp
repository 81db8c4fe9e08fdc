#include "bundles/tool/causes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/bundles/result_codes.h"
#include "system/paths/errors.h"

namespace {

struct Cause {
  HRESULT result;
  const char* text;
};

constexpr Cause kCauses[] = {
    {kFileBusy, "another process is writing it; try again once it has finished"},
    {kInvalidArgument,
     "the name cannot be stored in a bundle: it is not UTF-8, is too long, or begins with \"?#\" "
     "at the top of the folder"},
    {kBundleVersionTooNew, "the bundle was written by a newer version of this tool"},
    {kBundleSourceNotAFolder, "it is not a folder"},
    {kOutOfMemory, "not enough memory"},
    {kFail, "it could not be read or written, or is damaged"}};

// The reasons that the system gives for failed file operations which have codes of their own.
constexpr int kSystemErrors[] = {ENOSPC, EACCES, ENOENT, EROFS, ENAMETOOLONG, EEXIST, EMFILE};

}  // namespace

std::string CauseOf(HRESULT result) {
  // The writer notes the system's own error where it made the result on this thread.
  if (const std::optional<ZORSysFailure> failure = ZORSysFailureBehind(result)) {
    return failure->refusal.empty() ? std::strerror(failure->error_number) : failure->refusal;
  }
  for (const Cause& cause : kCauses)
    if (cause.result == result) return cause.text;
  for (const int error : kSystemErrors) {
    if (ZORSysErrorToResult(error) == result) return std::strerror(error);
  }
  char code[sizeof "error 0x12345678"];
  std::snprintf(code, sizeof code, "error 0x%08X", static_cast<unsigned>(result));
  return code;
}
