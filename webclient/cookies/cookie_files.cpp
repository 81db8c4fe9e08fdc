#include "webclient/cookies/cookie_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "system/descriptor.h"
#include "system/strings/unicode_string.h"
#include "webclient/base/process.h"
#include "webclient/base/text.h"
#include "webclient/cookies/cookies.h"

HRESULT WriteFile(const char* path, const char* text) {
  constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
  if (!path) return kFail;
  const std::string_view bytes = http::TextOr(text, "");
  ZORSysDescriptor file =
      ZORSysDescriptor::Open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, kOwnerOnly);
  // A file that was there before keeps its mode unless told otherwise.
  const bool written = file && fchmod(file.get(), kOwnerOnly) == 0 &&
                       file.WriteAll(bytes.data(), bytes.size()) && file.Close();
  return written ? kOk : kFail;
}

HRESULT SavCookies(const char* label, const char* url) {
  static const auto& folder = *new std::optional{http::EnvironmentText("QMB_QTX_JSESSION_DIR")};
  if (!folder) return kOk;
  if (!label || !url || http::Contains(label, "/")) return kInvalidArgument;

  static std::mutex mutex;
  static int counter = 1;
  const std::lock_guard lock{mutex};
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, "%05d_%04d_", getpid(), counter);
  const std::string base = http::WithFinalSlash(*folder) + numbers + label;
  if (const HRESULT result = WriteFile((base + "_URL.txt").c_str(), url); Failed(result))
    return result;

  char* text = nullptr;
  if (const HRESULT result = ZORSysGetCookie(url, nullptr, &text, http::kCookieLines); !text)
    return result;
  const std::unique_ptr<char[]> owner{text};
  ++counter;
  return WriteFile((base + "_COOKIES.txt").c_str(), text);
}

HRESULT SavCookiesUnicode(const VEKUnicodeString& label, const char* url) {
  return SavCookies(label.ConvertToChar(), url);
}
