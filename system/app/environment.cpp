#include "system/app/environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "system/app/arguments.h"
#include "system/app/context.h"
#include "system/paths/kept_text.h"
#include "system/paths/native_text.h"
#include "system/strings/unicode_string.h"
#include "system/sync/life_cycle.h"

namespace {

// The program's name, and the folders "bin" and "code" above it.
constexpr int kLevelsBelowInstallation = 3;
constexpr int kStageNotEvaluated = -1;

constinit sysnet::KeptText install_path;
constinit std::atomic<int> development_stage = kStageNotEvaluated;

bool IsProgram(const std::string& path) {
  struct stat record;
  return stat(path.c_str(), &record) == 0 && S_ISREG(record.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// Empty when it is not found.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != name.npos) return name;
  const char* const search_path = std::getenv("PATH");
  std::istringstream folders{search_path ? search_path : ""};
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + '/' + name;
    if (!folder.empty() && IsProgram(candidate)) return candidate;
  }
  return {};
}

std::optional<std::string> ComputeInstallPath() {
  int count = 0;
  const char* const* arguments = nullptr;
  ZORSysGetProcessArguments(count, arguments);
  const std::string program = count > 0 ? FindProgram(arguments[0]) : "";
  std::error_code no_such_path;  // The result is empty then.
  std::string path = std::filesystem::absolute(program, no_such_path).lexically_normal();
  for (int level = 0; level < kLevelsBelowInstallation && !path.empty(); ++level) {
    path.resize(path.rfind('/'));
  }
  return sysnet::NativeToUTF8(path);
}

// The presence of the function decides; it is never called.
int EvaluateDevelopmentStage() {
  void* library = nullptr;
  if (ZORSysLifeCycleDynamicLoad("WL3DevPhase", &library) != 0) return 0;
  const bool in_development = ZORSysLifeCycleDynamicGetFunction(library, "InDevPhase") != nullptr;
  ZORSysLifeCycleDynamicUnload(&library);
  return in_development ? kDevelopmentInstallation : 0;
}

}  // namespace

int ZORGetProcessEnv(const char* name, VEKUnicodeString* value) {
  const char* const text = name ? std::getenv(name) : nullptr;
  if (!text) return 0;
  if (value) *value = VEKUnicodeString{text};
  return 1;
}

int ZORGetEnvInt(const char* name, VEKUnicodeString* value) {
  if (!name) return 0;
  if (ZORGetProcessEnv(name, value)) return 1;
  if (const auto text = ZORSysNeutralCoreCopyVariable(name)) {
    if (value) *value = VEKUnicodeString::FromMultiByte(*text);
    return 1;
  }
  if (std::string_view{name} != "VEKInstallPath") return 0;
  const char* const computed = ZORSysGetInstallPath();
  if (value) *value = VEKUnicodeString::FromUTF8(computed);
  return 1;
}

const char* ZORSysGetInstallPath() { return install_path.Get(ComputeInstallPath); }

int ZORSysGetProcessId() { return getpid(); }

int ZORIsInQTX() {
  static const bool defined = std::getenv("QMB_QTX_IN") != nullptr;
  return defined;
}

int ZORSysGetDevelopmentStage(int* stage) {
  if (!stage) return -1;
  *stage = development_stage;
  if (*stage == kStageNotEvaluated) development_stage = *stage = EvaluateDevelopmentStage();
  return 0;
}

void ZORSysReleaseDevelopmentStage() { development_stage = kStageNotEvaluated; }

void ZORDebugBreak(int /*reason*/) {}
