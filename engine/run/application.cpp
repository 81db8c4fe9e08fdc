#include "engine/run/application.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/environment.h"
#include "engine/core/ui/communication.h"
#include "engine/core/ui/display.h"
#include "engine/run/run_loop.h"
#include "setupbase/io/environment.h"
#include "setupbase/io/system_info.h"

namespace {

constexpr std::string_view kAcceptedSystems[] = {"RedHatEnterpriseServer",
                                                 "RedHatEnterpriseClient",
                                                 "RedHatEnterpriseWorkstation",
                                                 "RedHatEnterprise",
                                                 "OracleServer",
                                                 "SUSELINUX",
                                                 "SUSE",
                                                 "CentOS"};

void CheckOperatingSystem() {
  const std::string name = ZORInsEnv::GetEnv("ZOR_OS_Release");
  if (name.empty() || std::ranges::count(kAcceptedSystems, name) != 0) return;
  if (!IsSwitchOn("ZORAuthOS_" + name))
    throw std::runtime_error{name + " is not an authorized OS."};
}

}  // namespace

ZORInsAppli::ZORInsAppli(ZORInsEnum::UIMode ui_mode) {
  CheckOperatingSystem();
  ZORInsCommunication::GetInstance().uiMode = ui_mode;
  engine_thread_ =
      std::thread{[] { ZORInsLoop{ParseEngineCommandLine(ZORInsSys::GetArguments())}.Run(); }};
}

ZORInsAppli::~ZORInsAppli() { engine_thread_.join(); }

void ZORInsAppli::SetDisplay(std::unique_ptr<ZORInsDisplay> display) {
  display_ = std::move(display);
}

int ZORInsAppli::GetReturnCode() const {
  return to_int(ZORInsCommunication::GetInstance().returnCode.load());
}
