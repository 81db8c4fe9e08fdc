#include "system/app/dumps.h"

#include <string>
#include <string_view>

#include "system/app/application.h"
#include "system/app/context.h"
#include "system/app/life_cycle_trace.h"
#include "system/paths/folders.h"

namespace sysnet {
namespace {

using Environment = ZORSysEnvironmentManager;

constexpr std::size_t kWelcomeWidth = 66;
constexpr std::size_t kBlockWidth = 55;
// Readers of the trace know the missing-arguments error by this place.
constexpr char kNoArgumentsSource[] = "ZORSysNeutralCore";
constexpr int kNoArgumentsLine = 1847;

// "*[ Title ]*****", or the fill alone without a title.
void WriteRule(const ZORSysTrace& trace, char fill, const std::string& title, std::size_t width) {
  std::string rule = title.empty() ? "" : fill + ("[ " + title + " ]");
  rule.resize(width, fill);
  trace.Info("%s", rule.c_str());
}

void WriteBlock(const ZORSysTrace& trace, const char* title, auto write_content) {
  WriteRule(trace, '*', title, kBlockWidth);
  write_content();
  WriteRule(trace, '-', title, kBlockWidth);
}

void DumpVariables(const ZORSysTrace& trace, const char* title, Environment::Array array) {
  WriteBlock(trace, title, [&] {
    ZORSysNeutralCoreContext* context = nullptr;
    if (ZORSysNeutralCoreGetCurrentContext(&context) != 0) return;
    for (const std::string_view text : context->environment.Texts(array)) {
      trace.Info(" %s", context->environment.Shown(text).c_str());
    }
  });
}

void DumpArguments(const ZORSysTrace& trace) {
  WriteBlock(trace, "Arguments", [&] {
    int count = 0;
    const char* const* arguments = ZORSysNeutralCoreGetArguments(&count);
    if (!arguments) {
      trace.Error(kNoArgumentsSource, kNoArgumentsLine, " !! NO ARGUMENTS SET !!");
      return;
    }
    trace.Info(" Your arguments count is %d:", count);
    for (int i = 0; i < count; ++i) {
      const bool secret = i > 0 && IsSecret(arguments[i - 1]);
      trace.Info("      argv[%d]='%s'", i,
                 secret ? kHiddenValue : WithoutSecret(arguments[i]).c_str());
    }
  });
}

void DumpDirectories(const ZORSysTrace& trace) {
  const struct {
    const char* label;
    const char* text;
    const char* label_when_missing;
    bool with_address;
  } directories[] = {{"Home", HomeFolder(), "internal data", true},
                     {"Resource", ResourceFolder(), "resource", false},
                     {"Document", DocumentFolder(), "Document", true},
                     {"Temporary", kTemporaryFolder, "Temporary", true}};
  WriteBlock(trace, "Directory", [&] {
    for (const auto& [label, text, label_when_missing, with_address] : directories) {
      if (!text) {
        trace.Warning("No %s directory set", label_when_missing);
      } else if (with_address) {
        trace.Info("%s directory is '%s' (%p)", label, text, static_cast<const void*>(text));
      } else {
        trace.Info("%s directory is '%s'", label, text);
      }
    }
  });
}

void DumpApplicationInformation(const ZORSysTrace& trace) {
  WriteBlock(trace, "Application Information", [&] {
    if (const char* name = ZORSysNeutralCoreGetApplicationName()) {
      trace.Info("Application Name: '%s'", name);
    } else {
      trace.Warning("Application name not set.");
    }
  });
}

}  // namespace

void DumpWelcome() {
  const ZORSysTrace* trace = LifeCycleTrace();
  if (!trace) return;
  const auto write_banner = [&](char fill) {
    for (const char* title : {"", "Welcome", ""}) WriteRule(*trace, fill, title, kWelcomeWidth);
  };
  write_banner('*');
  trace->Info("   Your application is running on Zovivov Azid (Work in Progress).");
  write_banner('-');
  trace->Info("Default traces are set with configuration ''");
}

void DumpEverything() {
  const ZORSysTrace* trace = LifeCycleTrace();
  if (!trace) return;
  DumpVariables(*trace, "Official Variables", Environment::kOfficial);
  DumpVariables(*trace, "Static Variables", Environment::kStatic);
  DumpDynamicVariablesAndArguments();
  DumpDirectories(*trace);
  DumpApplicationInformation(*trace);
}

void DumpDynamicVariablesAndArguments() {
  const ZORSysTrace* trace = LifeCycleTrace();
  if (!trace) return;
  DumpVariables(*trace, "Dynamic Variables", Environment::kDynamic);
  DumpArguments(*trace);
}

}  // namespace sysnet
