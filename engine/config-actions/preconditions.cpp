#include "engine/config-actions/preconditions.h"

#include <exception>
#include <string>

#include "engine/core/environment.h"
#include "engine/core/error_queue.h"
#include "engine/core/msg_catalog.h"
#include "engine/media/description/media.h"
#include "engine/media/records/ident.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/system_info.h"

ResultCode ZORInsActionCheckAdmin::DoExecute() {
  if (ZORInsSys::IsAdmin()) return Success();
  ZORInsErrorQueue::Push(GetMessage(".NotAdmin"), ZORInsErrorQueue::User);
  return Error(kNotAdmin);
}

ResultCode ZORInsActionInstallTypeCheck::DoExecute() {
  if (GetMedia().GetInstallationTypeAttribute("requiredBitMode") != "32") return Success();
  if (IsSwitchOn("ZORAdmInstDebugSoftBitModeCheck")) return Success(kIncorrectBitModeInfo);
  return Fail("Incorrect OS bit mode. A 32bits OS is required.", kIncorrectBitMode);
}

ResultCode ZORInsActionLock::DoExecute() {
  const std::string id = GetAttribute("lockId");
  const SensitiveText name = ExpandAttribute("value");
  if (CreateLock(id, name.value)) return Success();
  // The media may have a text of its own for this lock.
  const auto own_text = ZORInsMsgCatalog::FindMessage(
      kEngineCatalog, "ActionLock." + id + ".CantLock", {name.for_log, id});
  ZORInsErrorQueue::Push(own_text ? *own_text : GetMessage(".CantLock", {name.for_log, id}),
                         ZORInsErrorQueue::User);
  return Error();
}

ResultCode ZORInsActionRegInternal::DoExecute() {
  if (HasIdentity() && GetAttribute("type") == "get") {
    ModifyVariable(kIdentVariable, ZORInsIdent::kNone, /*fix=*/true);
  }
  const bool is_developer_kit = GetMedia().GetTypeBits() == ZORInsMedia::TypeBits::kQrb;
  return CreatesRegistration() && !is_developer_kit ? CheckTargetPath() : Success();
}

ResultCode ZORInsActionRegInternal::DoDelete() {
  return CreatesRegistration() ? CheckTargetPath() : Success();
}

bool ZORInsActionRegInternal::HasIdentity() const {
  return !GetMedia().GetInstallationTypeAttribute("id").empty();
}

bool ZORInsActionRegInternal::CreatesRegistration() const {
  return HasIdentity() && GetAttribute("type") == "create" &&
         !IsSwitchOn("ZORAdmInstDebugDisableRegistryWriting");
}

ResultCode ZORInsActionRegInternal::CheckTargetPath() const {
  try {
    ExpandVariable(kTargetPathVariable);
  } catch (const VariableNotFixed&) {
    return Success();
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  return Success();
}
