#include "engine/actions/files/file_action.h"

#include <stdexcept>
#include <utility>

#include "engine/actions/files/delivery.h"
#include "engine/actions/files/errors.h"
#include "engine/core/environment.h"
#include "engine/core/sqlite.h"
#include "engine/core/xml_access.h"
#include "engine/media/description/media.h"
#include "engine/variables/variable.h"

namespace {

using ZORInsEnum::InstallMode;
using ZORInsEnum::ModalAnswer;

constexpr char kDontCopySwitch[] = "ZORAdmInstDebugDontCopyFiles";
constexpr char kTargetVariablesOfFeature[] =
    "SELECT DISTINCT ifnull(TargetDir.variable, 'TARGET_PATH') FROM Files"
    " LEFT JOIN TargetDir ON Files.targetid = TargetDir.targetid WHERE featureid = ?";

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

bool ZORInsActionFile::WaitsForFolders() const {
  // A list that cannot be read is for the installation to report, so it waits for nothing.
  ZORInsSQLiteStatement variables;
  if (!variables.Prepare(kTargetVariablesOfFeature, GetMediaDB())) return false;
  variables.BindText(1, GetFeatureId());
  try {
    while (variables.Step()) {
      const auto variable = GetMedia().GetVariable(variables.GetText(0), GetFeatureName());
      if (variable && !variable->IsFixed()) return true;
    }
    return false;
  } catch (const std::runtime_error&) {
    return false;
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
