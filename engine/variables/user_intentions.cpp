#include "engine/variables/user_intentions.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error_queue.h"
#include "engine/core/exception.h"
#include "engine/core/flag_text.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/msg_catalog.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"
#include "engine/variables/types/radio_buttons.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/text/streams.h"
#include "setupbase/xml/parser.h"

namespace {

constexpr ResultModule kUserIntentions{11};
constexpr std::string_view kProtectedTag = "SetVariableProtected";

[[noreturn]] void Fail(const std::string& key, const std::vector<std::string>& parameters = {}) {
  throw ZORInsError::Exception(EngineMessage(key, parameters), kUserIntentions.Error());
}

std::string ItemKey(const std::string& name, const std::string& item) { return name + '.' + item; }

// What an answer is for.
struct Address {
  std::string key;
  std::string name;
  std::string item;
};

// Splits at the first `separator` and spells out the short forms of items.
Address ParseAddress(const std::string& text, char separator) {
  const std::size_t split = text.find(separator);
  if (split == std::string::npos) return {text, text, {}};
  const std::string name = text.substr(0, split);
  std::string item = text.substr(split + 1);
  if (item == "*") item = kAllItem;
  if (item == "#") item = kNoneItem;
  return {ItemKey(name, item), name, item};
}

std::shared_ptr<XML::Element> LoadRoot(const std::string& path) {
  try {
    std::ifstream file = ZORInsIO::GetInputFileStream(path);
    auto root = XML::Parser{file}.Parse()->GetRootElement();
    if (!root) throw std::runtime_error("File is empty.");
    return root;
  } catch (const std::exception& error) {
    ZORInsErrorQueue::Push(error.what(), ZORInsErrorQueue::Tech);
    Fail("Install.FailedParse", {path});
  }
}

std::optional<std::string> FindValue(const XML::Element& element) {
  if (!element.HasAttribute("value")) return std::nullopt;
  return element.GetAttributeValue("value");
}

// One answers file may serve several media; an entry can say which of them it is meant for.
bool IsMeantFor(const XML::Element& entry, const ZORInsMedia& media) {
  const std::string type = entry.GetAttributeValue("itId");
  const std::string root_feature = entry.GetAttributeValue("fromMedia");
  return (type.empty() || type == media.GetInstallationTypeAttribute("id")) &&
         (root_feature.empty() || root_feature == media.GetRootFeature());
}

// The names whose answers cannot be passwords. A name that this media does not declare may be the
// password of another one.
std::unordered_set<std::string> NamesSafeToReport() {
  const ZORInsDB* state = ZORInsDB::GetInstance();
  if (!state) return {};
  const VariableTable& declared = state->GetMedia()->GetDeclaredVariables();
  std::unordered_set<std::string> names;
  for (const auto& variable : declared) names.insert(variable->GetName());
  for (const auto& variable : declared) {
    if (variable->IsPassword()) names.erase(variable->GetName());
  }
  return names;
}

}  // namespace

void ZORInsUserIntentions::Add(const std::string& key, const std::string& value, bool fixed) {
  std::string dotted = key;
  if (const std::size_t mark = dotted.find('?'); mark != std::string::npos) dotted[mark] = '.';
  const Address address = ParseAddress(dotted, '.');
  if (fixed) DropProposal(address.key);
  Store(address.key, {.name = address.name, .item = address.item, .value = value, .fixed = fixed},
        Origin::kGiven);
}

void ZORInsUserIntentions::ReadTextFile(const std::string& path) {
  const auto lines = ZORInsIO::ReadLines(path);
  if (!lines) Fail("Install.FailedParse", {path});

  bool fixed = true;
  std::size_t number = 0;
  for (const std::string& line : *lines) {
    ++number;
    if (line.empty() || line.starts_with(';')) continue;
    if (line == "[FIXED]" || line == "[DEFAULT]") {
      fixed = line == "[FIXED]";
      continue;
    }
    const std::size_t equals = line.find('=');
    // Not the line itself: it may be a password that lost its name.
    if (equals == std::string::npos) Fail("Install.BadSyntax", {std::to_string(number), path});
    Add(line.substr(0, equals), line.substr(equals + 1), fixed);
  }
}

void ZORInsUserIntentions::ReadXMLFile(const std::string& path,
                                       ProtectedEntries protected_entries) {
  ReadXML(path, protected_entries, Origin::kGiven);
}

void ZORInsUserIntentions::ReadRecoveryFile(const std::string& path) {
  ReadXML(path, ProtectedEntries::kSkip, Origin::kRecovered);
}

void ZORInsUserIntentions::ForgetRecovered() {
  answers_.EraseIf(
      [&](const ZORInsVariableSetting& answer) { return recovered_.contains(&answer); });
  recovered_.clear();
}

bool ZORInsUserIntentions::HasVariable(const std::string& name) const {
  return answers_.Find(name) != nullptr;
}

bool ZORInsUserIntentions::HasItem(const std::string& name, const std::string& item) const {
  return HasVariable(ItemKey(name, item));
}

const ZORInsVariableSetting& ZORInsUserIntentions::GetVariable(const std::string& name) const {
  if (const auto* answer = answers_.Find(name)) return *answer;
  throw ZORInsError::Exception("UserIntention for variable " + name + " not found.",
                               kUserIntentions.Error());
}

const ZORInsVariableSetting& ZORInsUserIntentions::GetItem(const std::string& name,
                                                           const std::string& item) const {
  if (const auto* answer = answers_.Find(ItemKey(name, item))) return *answer;
  throw ZORInsError::Exception(
      "UserIntention for item " + item + "of variable " + name + " not found.",
      kUserIntentions.Error());
}

const ZORInsVariableSetting* ZORInsUserIntentions::FindChoice(
    const ZORInsVariableRadioButtons& group) const {
  const std::vector<ZORInsItemRadioButtons> items = group.GetItems();
  const ZORInsVariableSetting* proposed = nullptr;
  for (const ZORInsVariableSetting& answer : answers_) {
    if (answer.GetName() != group.GetName() || !IsTrueText(answer.GetValue()) ||
        std::ranges::count(items, answer.GetItem(), &ZORInsItemRadioButtons::name) == 0) {
      continue;
    }
    if (answer.IsFixed()) return &answer;
    if (proposed == nullptr) proposed = &answer;
  }
  return proposed;
}

bool ZORInsUserIntentions::IsRecovered(const ZORInsVariableSetting& answer) const {
  return recovered_.contains(&answer);
}

void ZORInsUserIntentions::ToXML(const std::string& label) const {
  if (!ZORInsLoggers::IsSocketEnabled()) return;
  const std::unordered_set<std::string> safe_names = NamesSafeToReport();

  XML::Element report{"UserInt", {{"id", label}}};
  for (const ZORInsVariableSetting& answer : answers_) {
    auto item = XML::Element::Create("Item");
    item->SetAttribute("variable", answer.GetReference());
    item->SetAttribute("value",
                       safe_names.contains(answer.GetName()) ? answer.GetValue() : kHiddenPassword);
    item->SetAttribute("fixed", answer.IsFixed());
    item->SetAttribute("source", "external");
    report.AddChild(std::move(item));
  }
  ZORInsLoggers::SendToSocket(report);
}

void ZORInsUserIntentions::ReadXML(const std::string& path, ProtectedEntries protected_entries,
                                   Origin origin) {
  const auto root = LoadRoot(path);
  if (root->GetName() == "UserIntentions") {
    ReadUserIntentionsForm(*root, protected_entries, origin);
  } else if (root->GetName() == "Media") {
    ReadMediaForm(*root, origin);
  } else {
    Fail("Install.BadXMLRoot", {root->GetName()});
  }
}

// <SetVariable name="Group" item="Box" value="true"/>. Names and items are taken literally.
void ZORInsUserIntentions::ReadUserIntentionsForm(const XML::Element& root,
                                                  ProtectedEntries protected_entries,
                                                  Origin origin) {
  const auto media = ZORInsDB::Require(kUserIntentions, /*site=*/1).GetMedia();
  for (const auto& entry : root.GetChildren()) {
    if (entry->GetName() == kProtectedTag) {
      if (protected_entries == ProtectedEntries::kRefuse) Fail("Install.EditUserInt");
      continue;
    }
    if (!IsMeantFor(*entry, *media)) continue;

    const std::string name = entry->GetAttributeValue("name");
    const std::string item = entry->GetAttributeValue("item");
    const std::string key = entry->HasAttribute("item") ? ItemKey(name, item) : name;
    DropProposal(key);
    Store(key,
          {.name = name,
           .item = item,
           .value = FindValue(*entry),
           .feature = entry->GetAttributeValue("fromFeature"),
           .fixed = true},
          origin);
  }
}

// <Variable name="Group?Box"><Value value="true"/></Variable>. Displaces no earlier answer.
void ZORInsUserIntentions::ReadMediaForm(const XML::Element& root, Origin origin) {
  for (const auto& entry : root.GetChildren()) {
    if (entry->GetName() == kProtectedTag) Fail("Install.EditUserInt");

    const Address address = ParseAddress(entry->GetAttributeValue("name"), '?');
    const auto children = entry->GetChildren();
    Store(address.key,
          {.name = address.name,
           .item = address.item,
           .value = children.empty() ? std::nullopt : FindValue(*children.front()),
           .fixed = true},
          origin);
  }
}

void ZORInsUserIntentions::DropProposal(const std::string& key) {
  const auto* stored = answers_.Find(key);
  if (stored && !stored->IsFixed()) answers_.Erase(key);
}

void ZORInsUserIntentions::Store(const std::string& key, ZORInsVariableSetting::Fields answer,
                                 Origin origin) {
  answer.set_by = ZORInsVariable::SetBy::kUser;
  const bool stored = answers_.Insert(key, ZORInsVariableSetting{std::move(answer)});
  if (stored && origin == Origin::kRecovered) recovered_.insert(answers_.Find(key));
}
