// Makes the action that an element names.

#include <algorithm>
#include <span>

#include "engine/actions/action.h"
#include "engine/actions/catalogue.h"
#include "engine/core/exception.h"
#include "setupbase/xml/element.h"

namespace {

// One media serves several systems. Registry keys, services, shortcuts and installed packages of
// the Windows kind do not exist here, so their actions succeed without doing anything.
class InertAction final : public ZORInsAction {
 public:
  using ZORInsAction::ZORInsAction;

 private:
  ResultCode DoExecute() override { return Success(); }
};

constexpr ActionClass Inert(std::string_view tag, ActionType type, ResultModule module,
                            std::span<const ActionErrorKey> error_keys) {
  return {.tag = tag,
          .type = type,
          .module = module,
          .make = MakeAction<InertAction>,
          .error_keys = error_keys,
          .elevation = ActionClass::Elevation::kAlways,
          .reads_nothing = true};
}

constexpr ActionErrorKey kCheckInstalledMsiVersionKeys[] = {
    {1, "GetMsiVersionFailed"},      {2, "MsiEnumRelatedProductsFailed"},
    {3, "CheckMsiVersionFailed"},    {4, "MsiVersionUnknownVar"},
    {5, "CompareMsi1VersionFailed"}, {6, "CompareMsi2VersionFailed"}};
constexpr ActionErrorKey kCreateShortcutKeys[] = {{1, "SaveShortcutFailedShortcutFailed"},
                                                  {2, "ShGetKNownFolderFailed"},
                                                  {4, "CreatepathshortcutFailed"},
                                                  {5, "WriteXMLFailed"},
                                                  {6, "CreatePathXMLFailed"},
                                                  {7, "ParsePathXMLFailed"}};
constexpr ActionErrorKey kRegCheckKeyKeys[] = {{1, "CheckRegKeyUnknownVar"},
                                               {2, "CheckRegKeyFailed"}};
constexpr ActionErrorKey kRegCheckKeyValueKeys[] = {{1, "CheckRegKeyValueUnknownVar"},
                                                    {2, "CheckRegKeyValueFailed"}};
constexpr ActionErrorKey kRegCreateKeyKeys[] = {{1, "_RegCreateKeyFailed"}};
constexpr ActionErrorKey kRegSetKeyValueKeys[] = {
    {1, "RegOpenKeyFailed"}, {2, "RegSetKeyValueIntegerFailed"}, {3, "RegSetKeyValueStringFailed"}};
constexpr ActionErrorKey kServiceControlKeys[] = {
    {1, "StartOpenSCManagerFailed"},  {2, "StartOpenServiceFailed"},
    {3, "StartStartServiceFailed"},   {4, "StopOpenSCManagerFailed"},
    {5, "StopOpenServiceFailed"},     {6, "StopControlServiceFailed"},
    {7, "ServiceNotStopped"},         {8, "RemoveOpenSCManagerFailed"},
    {9, "RemoveOpenServiceFailed"},   {10, "RemoveDeleteServiceFailed"},
    {11, "RemoveServiceFailed"},      {12, "StartQueryServiceFailed"},
    {13, "StartQuery2ServiceFailed"}, {14, "ServiceNotStarted"},
    {15, "ServiceStartTimeout"},      {16, "ServiceStopTimeout"},
    {17, "StopQueryServiceFailed"},   {18, "StopQuery2ServiceFailed"},
    {19, "StopQuery3ServiceFailed"},  {20, "ServiceStopTimeout2"},
    {21, "StopDependsFailed"},        {22, "ServiceStartTimeoutStop"},
    {23, "StartQuery3ServiceFailed"}, {24, "StartQuery4ServiceFailed"}};
constexpr ActionErrorKey kServiceCreateKeys[] = {{1, "CreateOpenSCManagerFailed"},
                                                 {2, "CreateCreateServiceFailed"},
                                                 {3, "ServiceAlreadyExists"},
                                                 {4, "ServiceQueryFailed"},
                                                 {5, "CreateOpenServiceFailed"}};
constexpr ActionErrorKey kServiceConfigFailureKeys[] = {{1, "CreateOpenSCManagerFailed"},
                                                        {2, "CreateOpenServiceFailed"},
                                                        {3, "ServiceDoesNotExist"},
                                                        {4, "ChangeConfigFailureFlagFailed"},
                                                        {5, "ChangeConfigFailureFailed"}};

constexpr ActionClass kInertClasses[] = {
    Inert("CheckInstalledMsiVersionAction", ActionType::kCheckInstalledMsiVersion, ResultModule{83},
          kCheckInstalledMsiVersionKeys),
    Inert("CreateShortcutAction", ActionType::kCreateShortcut, ResultModule{86},
          kCreateShortcutKeys),
    Inert("RegCheckKeyAction", ActionType::kRegCheckKey, ResultModule{107}, kRegCheckKeyKeys),
    Inert("RegCheckKeyValueAction", ActionType::kRegCheckKeyValue, ResultModule{108},
          kRegCheckKeyValueKeys),
    Inert("RegCreateKeyAction", ActionType::kRegCreateKey, ResultModule{109}, kRegCreateKeyKeys),
    Inert("RegSetKeyValueAction", ActionType::kRegSetKeyValue, ResultModule{111},
          kRegSetKeyValueKeys),
    Inert("ServiceControlAction", ActionType::kServiceControl, ResultModule{114},
          kServiceControlKeys),
    Inert("ServiceCreateAction", ActionType::kServiceCreate, ResultModule{115}, kServiceCreateKeys),
    Inert("ServiceConfigFailureAction", ActionType::kServiceConfigFailure, ResultModule{128},
          kServiceConfigFailureKeys),
};

const ActionClass* FindClass(std::string_view tag) {
  for (const std::span<const ActionClass> classes :
       {FileActionClasses(), ConfigActionClasses(), SchemaActionClasses(), {kInertClasses}}) {
    const auto found = std::ranges::find(classes, tag, &ActionClass::tag);
    if (found != classes.end()) return &*found;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<ZORInsAction> ZORInsAction::CreateAction(std::shared_ptr<XML::Element> element,
                                                         ZORInsMedia& media, std::string feature,
                                                         int order) {
  const ActionClass* const action_class = FindClass(element->GetName());
  if (action_class == nullptr) {
    throw ZORInsError::Exception{
        "Unknown action type " + element->GetName() + " in feature " + feature,
        kBaseModule.Fatal()};
  }
  const std::string id = element->GetAttributeValue("id");
  const std::string feature_name = feature;
  try {
    return action_class->make(
        {*action_class, std::move(element), media, std::move(feature), order});
  } catch (const ZORInsError::Exception& error) {
    throw ZORInsError::Exception{
        "In " + NameInMessages(action_class->tag, id, feature_name, order) + ": " + error.what(),
        error.GetCode()};
  }
}
