#include "webclient/base/process.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "system/app/arguments.h"
#include "system/strings/unicode_string.h"
#include "webclient/base/text.h"
#include "webclient/base/trace.h"

namespace {

std::atomic<bool> exit_mode = false;

std::string ReadAppName() {
  std::string name;
  std::getline(std::ifstream{"/proc/self/comm"}, name);
  std::erase_if(name, http::IsControl);  // It goes into the User-Agent line.
  return name;
}

}  // namespace

std::atomic<bool> S_VEKHttpClientAtExit = false;

HRESULT VEKHttpSetExitMode() {
  exit_mode = true;
  return kOk;
}

bool VEKHttpIsInExit() { return exit_mode; }

int ZORHTTPOnExit(int) {
  S_VEKHttpClientAtExit = true;
  return 0;
}

const char* VEKHttpGetAppName() {
  static const auto* const name = new std::string{ReadAppName()};
  return name->c_str();
}

HRESULT InitializeRegKeys(const http::Trace& trace) {
  static std::once_flag once;
  std::call_once(once, [&] {
    const http::Trace unnumbered{0u};
    unnumbered.Info("\tVEKHttpTools::InitializeRegKeys in LAMBDA %p",
                    static_cast<const void*>(&trace));
    unnumbered.Info("\tVEKHttpTools::InitializeRegKeys (AppName <%s>, Build <%s>)",
                    VEKHttpGetAppName(), __DATE__);
  });
  return kOk;
}

ZORHttpWindowHandler* ZORHttpWindowHandler::getInstance() {
  static ZORHttpWindowHandler instance;
  return &instance;
}

namespace http {

std::optional<std::string> ApplicationArgument(const char* name) {
  // Asking for the arguments is what builds their table.
  int count = 0;
  const char* const* arguments = nullptr;
  ZORSysGetProcessArguments(count, arguments);

  int kind = 0;
  VEKUnicodeString value;
  if (ZORSysGetAppArgument(name, kind, value) != kOk) return std::nullopt;
  return value.ConvertToChar();
}

std::optional<std::string> EnvironmentText(const char* name) {
  const char* const text = std::getenv(name);
  if (!text) return std::nullopt;
  return text;
}

std::optional<long> EnvironmentNumber(const char* name) {
  const char* const text = std::getenv(name);
  if (!text) return std::nullopt;
  return std::strtol(text, nullptr, 10);
}

}  // namespace http
