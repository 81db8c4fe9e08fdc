#include "engine/media/records/answers_file.h"

#include <cerrno>
#include <fstream>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/core/exception.h"
#include "engine/core/xml_access.h"
#include "engine/media/description/media.h"
#include "engine/media/records/install_data.h"
#include "engine/variables/variable.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/system_info.h"
#include "setupbase/text/streams.h"
#include "setupbase/xml/document.h"
#include "setupbase/xml/element.h"
#include "setupbase/xml/parser.h"

namespace {

using Entries = std::vector<std::shared_ptr<XML::Element>>;

bool IsAnswered(const ZORInsVariable& variable) {
  return variable.IsFixed() && variable.GetSetBy() == ZORInsVariable::SetBy::kUser;
}

std::string MakeAnswerEntryKey(const XML::Element& entry) {
  const std::string item = entry.GetAttributeValue("item");
  return entry.GetAttributeValue("name") + (item.empty() ? "" : '.' + item) + '|' +
         entry.GetAttributeValue("itId") + '|' + entry.GetAttributeValue("fromMedia");
}

// An entry without "fromMedia" or "itId" is for every media.
Entries MakeSharedEntries(const ZORInsVariable& variable, const ZORInsMedia& media) {
  using enum ZORInsVariable::PreviousAMValueMode;
  const bool is_target = variable.GetName() == kTargetPathVariable;
  const auto sharing = is_target || variable.GetName() == kSelectProductVariable
                           ? kNone
                           : variable.GetPreviousAMValue();
  const std::string type_id = media.GetInstallationTypeAttribute("id");

  XML::Element answers{"UserIntentions"};
  variable.WriteXML(answers);
  Entries entries;
  for (const auto& answer : answers.GetChildren()) {
    if (sharing != kFix) {
      XML::Element& own = *entries.emplace_back(answer->CloneElement());
      if (is_target && !type_id.empty()) {
        own.SetAttribute("itId", type_id);
      } else {
        own.SetAttribute("fromMedia", media.GetRootFeature());
      }
    }
    if (sharing != kNone) entries.push_back(answer);
  }
  return entries;
}

}  // namespace

void WriteAnswersFile(const ZORInsMedia& media, const std::string& path,
                      const std::map<std::string, std::string>& given_folders) {
  XML::Element root{
      "UserIntentions",
      {{"mediaName", media.GetRootFeature()}, {"mediaVersion", media.GetLevelText()}}};
  for (const auto& variable : media.GetVariableTable()) {
    if (IsAnswered(*variable)) variable->WriteXML(root);
  }
  for (const auto& [name, value] : given_folders) {
    const auto answer = XML::Element::Create("SetVariable");
    answer->SetAttribute("name", name);
    answer->SetAttribute("value", value);
    root.AddChild(answer);
  }
  // Without its answers, an interrupted run can be neither resumed nor uninstalled.
  if (std::string failure; !ReplaceXMLFile(path, root, &failure)) {
    throw ZORInsError::Exception{DescribeUnwrittenFile(path, failure),
                                 ZORInsInstallData::kModule.Error()};
  }
}

void UpdateSharedAnswersFile(const ZORInsMedia& media, const std::string& path) {
  std::ifstream stream = ZORInsIO::GetInputFileStream(path);
  const auto root = stream ? XML::Parser{stream}.Parse()->GetRootElement() : nullptr;
  if (!root) return;
  std::unordered_map<std::string, std::shared_ptr<XML::Element>> held;
  for (const auto& entry : root->GetChildren()) held.try_emplace(MakeAnswerEntryKey(*entry), entry);

  for (const auto& variable : media.GetVariableTable()) {
    if (!IsAnswered(*variable)) continue;
    for (const auto& entry : MakeSharedEntries(*variable, media)) {
      const auto found = held.find(MakeAnswerEntryKey(*entry));
      if (found == held.end()) {
        root->AddChild(entry);
      } else if (found->second->HasAttribute("value") && !variable->IsPassword()) {
        // For a password the entry holds a placeholder, which must not replace the real one.
        found->second->SetAttribute("value", entry->GetAttributeValue("value"));
      }
    }
  }
  std::ignore = ReplaceXMLFile(path, *root);
}
