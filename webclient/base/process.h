// What the HTTP client knows of the process it runs in.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "system/result.h"

namespace http {
class Trace;
}

// From then on every one-shot request is refused.
HRESULT VEKHttpSetExitMode();
bool VEKHttpIsInExit();

// An exit hook, which raises the flag for whoever wants to know.
int ZORHTTPOnExit(int /*unused*/);
extern std::atomic<bool> S_VEKHttpClientAtExit;

// The program's name as the system reports it; empty when it does not.
const char* VEKHttpGetAppName();

// Introduces the process in the trace, once.
HRESULT InitializeRegKeys(const http::Trace& trace);

// The window that new drivers take as their parent.
class ZORHttpWindowHandler {
 public:
  static ZORHttpWindowHandler* getInstance();
  static void releaseInstance() {}

  void SetWindowHandler(void* window) { window_ = window; }
  void* getWindowHandler() const { return window_; }

 private:
  ZORHttpWindowHandler() = default;

  std::atomic<void*> window_ = nullptr;
};

namespace http {

// The value of a named command-line argument; empty for a flag.
std::optional<std::string> ApplicationArgument(const char* name);

// Callers keep the answers, so that each variable is read once.
std::optional<std::string> EnvironmentText(const char* name);
std::optional<long> EnvironmentNumber(const char* name);

}  // namespace http
