#include "engine/actions/files/file_action.h"

#include <utility>

#include "engine/actions/files/delivery.h"
#include "engine/actions/files/errors.h"
#include "engine/core/environment.h"
#include "engine/core/xml_access.h"

namespace {

using ZORInsEnum::InstallMode;
using ZORInsEnum::ModalAnswer;

constexpr char kDontCopySwitch[] = "ZORAdmInstDebugDontCopyFiles";

}  // namespace

ZORInsActionFile::ZORInsActionFile(ActionDeclaration declaration)
    : ZORInsAction{std::move(declaration)}, volume_{GetIntAttribute(GetElement(), "volume", 1)} {}

ZORInsActionFile::~ZORInsActionFile() = default;

ResultCode ZORInsActionFile::DoExecute() {
  if (IsSwitchOn(kDontCopySwitch)) return Success();
  if (!delivery_) {
    const InstallMode mode = GetInstallMode();
    delivery_ = std::make_unique<Delivery>(Delivery{
        .folders = TargetFolders{*this},
        .over_installation = mode == InstallMode::Additional || mode == InstallMode::Upgrade});
  }
  try {
    return InstallFiles(*this, *delivery_) ? Success() : Error();
  } catch (const FileActionError& error) {
    return Fail(error.what());
  }
}

// The run loop also undoes actions that were only due to run, whose files may be in use.
ResultCode ZORInsActionFile::DoBack() {
  const std::unique_ptr<Delivery> delivery = std::move(delivery_);
  try {
    return !delivery || RollBackFiles(*this, *delivery) ? Success() : Error();
  } catch (const FileActionError& error) {
    return Fail(error.what());
  }
}

// One volume is finished with before the next is asked for.
bool ZORInsActionFile::IsBefore(const ZORInsAction& other) const {
  if (other.GetType() == GetType() && other.GetVolume() != volume_)
    return volume_ < other.GetVolume();
  return ZORInsAction::IsBefore(other);
}

ZORInsEnum::ModalAnswers ZORInsActionFile::GetDefaultAnswers(ResultCode code) const {
  switch (NumberOf(code)) {
    case kDeleteFailed:
      return {ModalAnswer::Retry, ModalAnswer::Exit, ModalAnswer::NotAnError};
    case kMissingArchive:
    case kExtractFailed:
      return {ModalAnswer::Retry, ModalAnswer::Abort};
    default:
      return ZORInsAction::GetDefaultAnswers(code);
  }
}
