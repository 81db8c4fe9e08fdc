#include "console/app/application.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "console/app/console_display.h"
#include "engine/core/ui/communication.h"
#include "engine/run/application.h"
#include "system/app/arguments.h"

namespace console {
namespace {

void DispatchUntilExit(ZORInsDisplay& display) {
  ZORInsMessageQueue& queue = ZORInsCommunication::GetInstance().messageQueue;
  for (;;) {
    const std::unique_ptr<ZORInsMessage> message = queue.Pop();
    message->Dispatch(display);
    if (message->GetType() == ZORInsMessage::Type::Exit) return;
  }
}

}  // namespace

int RunInstaller(int argc, const char* const* argv) {
  std::optional<ZORInsAppli> application;
  try {
    ZORSysInitAppArguments(argc, argv);
    auto owned_display = std::make_unique<ConsoleDisplay>();
    ZORInsDisplay& display = *owned_display;
    application.emplace(ZORInsEnum::UIMode::kText);
    application->SetDisplay(std::move(owned_display));
    DispatchUntilExit(display);
    return application->GetReturnCode();
  } catch (const std::exception& error) {
    std::cerr << "consetup: " << error.what() << std::endl;
    // The engine may be waiting for an answer, so its thread cannot be joined.
    std::_Exit(to_int(ZORInsEnum::ReturnCode::kFrontEndError));
  }
}

}  // namespace console
