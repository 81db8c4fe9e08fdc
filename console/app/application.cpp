#include "console/app/application.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/app/console_display.h"
#include "console/launcher/installer_environment.h"
#include "engine/core/ui/communication.h"
#include "engine/run/application.h"
#include "setupbase/io/environment.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "system/app/arguments.h"

namespace console {
namespace {

void SetUnlessSet(const std::string& name, const std::string& value) {
  if (ZORInsEnv::GetEnv(name).empty()) ZORInsEnv::PutEnv(name, value);
}

// Started without conlaunch, which always exports VEKInst, consetup still keeps an Errors.log,
// finds the installer's files (the licences, the index of the archives' folders), the catalogs of
// a media that carries its installer, and the volumes that lie beside the first, as the launcher
// would have it.
void StandInForTheLauncher(int argc, const char* const* argv) {
  if (!ZORInsEnv::GetEnv("VEKInst").empty()) return;
  SetUnlessSet("ZORAdmInstDebugError", "1");
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view{argv[i]} != "-CDpath") continue;
    // The engine's children may run elsewhere.
    const ZORInsIO::Path media{std::filesystem::absolute(argv[i + 1]).lexically_normal().string()};
    const ZORInsIO::Path installer = media + "installer";
    if (ZORInsIO::Exists(installer.GetPath()) && ZORInsIO::IsDirectory(installer.GetPath())) {
      SetUnlessSet("VEKInst", installer.GetPath());
      SetUnlessSet("VEKInstallPath", installer.GetPath());
    }
    SetUnlessSet("VEKMsgCatalogPath", launcher::CatalogPath(media, installer));
    if (ZORInsEnv::GetEnv("ZORAdmInstVolumesCount").empty()) launcher::ExportVolumes(media);
  }
}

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
    StandInForTheLauncher(argc, argv);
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
