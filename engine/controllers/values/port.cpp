#include "engine/controllers/values/port.h"

#include <algorithm>

#include "engine/core/msg_catalog.h"
#include "engine/core/ui/display.h"
#include "engine/media/state/db.h"
#include "engine/variables/types/simple.h"
#include "platform/ports/netstat.h"

namespace {

constexpr ResultModule kPort{58};
// Whatever bounds a media gives, a TCP port is one of these.
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;

}  // namespace

ZORInsControllerPort::ZORInsControllerPort(std::shared_ptr<ZORInsVariablePort> variable)
    : ZORInsControllerBaseString{variable}, check_free_port_{variable->GetCheckFreePort()} {}

bool ZORInsControllerPort::AskToCheckFreePort() const {
  return VariableAs<ZORInsVariablePort>().AskToCheckFreePort();
}

std::string ZORInsControllerPort::GetCheckFreePortLabel() const {
  return GetMessageOr(".CheckFreePort", EngineMessage("Port.CheckFreePort"));
}

ZORInsEnum::PanelAnswer ZORInsControllerPort::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

ResultCode ZORInsControllerPort::Check() {
  const auto& variable = VariableAs<ZORInsVariablePort>();
  const std::optional<std::string> text = GetExpandedText();
  if (!text) return kPort.Error();
  const int min =
      variable.GetMin() == kNoBound ? kLowestPort : std::max(variable.GetMin(), kLowestPort);
  const int max =
      variable.GetMax() == kNoBound ? kHighestPort : std::min(variable.GetMax(), kHighestPort);
  const std::optional<int> port = ParseNumberWithin(*text, min, max);
  return Verdict(kPort, port && (!check_free_port_ || Reserve(*port)));
}

void ZORInsControllerPort::Commit() {
  ZORInsControllerBaseString::Commit();
  VariableAs<ZORInsVariablePort>().SetCheckFreePort(check_free_port_);
}

bool ZORInsControllerPort::Reserve(int port) const {
  const std::string number = std::to_string(port);
  if (ZORSysNetstatInfo::IsListening(port)) {
    QueueRefusal("Port", ".InUse", {number});
  } else if (!ZORInsDB::Require(kPort, /*site=*/1).CreateLock(GetVariable()->GetName(), number)) {
    QueueRefusal("Port", ".Reserved", {number});
  } else {
    return true;
  }
  return false;
}
