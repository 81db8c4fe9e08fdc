// What an action's element says, when the action runs, and running it.

#include "engine/actions/action.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "engine/actions/files/action_results.h"
#include "engine/actions/files/file_action.h"
#include "engine/core/byte_units.h"
#include "engine/core/error_queue.h"
#include "engine/core/flag_text.h"
#include "engine/core/install_mode_names.h"
#include "engine/core/msg_catalog.h"
#include "engine/core/ui/communication.h"
#include "engine/media/description/media.h"
#include "engine/media/records/install_data.h"
#include "engine/media/state/db.h"
#include "setupbase/io/exception.h"
#include "setupbase/text/strings.h"
#include "setupbase/xml/element.h"

namespace {

using ZORInsEnum::InstallMode;
using ZORInsEnum::SourceKind;
using ZORInsEnum::UIMode;

constexpr std::pair<std::string_view, Phase> kPhaseWords[] = {
    {"normal", Phase::kNormal}, {"early", Phase::kEarly}, {"checker", Phase::kChecker},
    {"never", Phase::kNever},   {"skip", Phase::kSkip},
};

// The first unit that occurs anywhere in the text counts. Media rely on it: "5mins" is 5 seconds.
struct Unit {
  std::string_view letters;
  int factor;
};
constexpr Unit kMillisecondsPer[] = {{"ms", 1}, {"s", 1000}, {"m", 60'000}, {"", 1000}};
constexpr Unit kBytesPer[] = {{"KB", kKilobyte}, {"MB", kMegabyte}, {"", 1}};

int FactorOf(std::string_view text, std::span<const Unit> units) {
  return std::ranges::find_if(
             units, [&](const Unit& unit) { return text.find(unit.letters) != text.npos; })
      ->factor;
}

std::optional<std::int64_t> ParseDuration(const std::string& text) {
  const std::int64_t number = ZORInsString::ToInt(text, -1);
  if (number < 0) return std::nullopt;
  return number * FactorOf(text, kMillisecondsPer);
}

std::uint64_t ParseDiskSpace(const std::string& text) {
  return ZORInsString::ToSize_t(text, 0) * FactorOf(text, kBytesPer);
}

constexpr std::pair<std::string_view, SourceKind> kSourceKindWords[] = {
    {"online", SourceKind::kOnline}, {"onPremise", SourceKind::kOnPremise}};
constexpr std::pair<std::string_view, UIMode> kUIModeWords[] = {{"text", UIMode::kText},
                                                                {"graphic", UIMode::kGraphic}};

// The mask of the one word that `text` is; every value for any other text.
template <typename Value, std::size_t kCount>
BitMask<Value> ParseMask(std::string_view text,
                         const std::pair<std::string_view, Value> (&words)[kCount]) {
  BitMask<Value> all;
  for (const auto& [word, value] : words) {
    if (text == word) return value;
    all |= value;
  }
  return all;
}

template <typename Value, std::size_t kCount>
bool IsWord(std::string_view text, const std::pair<std::string_view, Value> (&words)[kCount]) {
  return std::ranges::find(words, text, &std::pair<std::string_view, Value>::first) !=
         std::end(words);
}

// A whole number followed by nothing but one of the units, as a media's check wants them.
bool IsStrictAmount(std::string_view text, std::initializer_list<std::string_view> units) {
  const std::size_t digits = text.find_first_not_of("0123456789");
  if (text.empty() || digits == 0) return false;
  const std::string_view unit = digits == text.npos ? std::string_view{} : text.substr(digits);
  return unit.empty() || std::ranges::find(units, unit) != units.end();
}

// Marks each value of `element` that `values` does not allow, and those of its children that the
// class reads.
void MarkUnknownValues(const XML::Element& element, std::span<const AttributeValues> values,
                       std::span<const ChildElementClass> children) {
  for (const AttributeValues& allowed : values) {
    const std::string text = element.GetAttributeValue(allowed.attribute);
    if (!IsAllowedValue(allowed, text)) element.MarkUnknownValue(allowed.attribute);
  }
  if (children.empty()) return;
  for (const auto& child : element.GetChildren()) {
    const auto found = std::ranges::find(children, child->GetName(), &ChildElementClass::tag);
    if (found != children.end()) MarkUnknownValues(*child, found->values, found->children);
  }
}

// Followed by the number of the closing pass.
constexpr std::string_view kAtTheEnd = "atTheEnd";

constexpr const char* kPhaseAttributes[] = {"whenFirstInstall", "whenAdditional", "whenUpgrade",
                                            "whenDelete", "whenReconfig"};

// An action that the installation has never seen is a first installation, whatever the run is. So
// is every file action, which finds out file by file.
InstallMode ModeFor(const ZORInsAction& action, InstallMode mode, const ZORInsDB& state) {
  if (mode != InstallMode::Additional && mode != InstallMode::Upgrade) return mode;
  const bool done_before =
      action.GetType() != ActionType::kFile &&
      state.GetInstallData().HasExecutedAction(action.GetFeatureName(), action.GetId());
  return done_before ? mode : InstallMode::FirstInstall;
}

template <typename Body>
ResultCode Guarded(const ZORInsAction& action, Body body) {
  try {
    return body();
  } catch (const ZORInsRefusal& refusal) {
    ZORInsErrorQueue::Push("Refused during action " + action.NameInMessages(),
                           ZORInsErrorQueue::Type::Tech);
    ZORInsErrorQueue::Push(refusal.what(), ZORInsErrorQueue::Type::Tech);
    return ZORInsAction::kBaseModule.Fatal();
  } catch (const std::exception& error) {
    ZORInsErrorQueue::Push("Unhandled exception during action " + action.NameInMessages(),
                           ZORInsErrorQueue::Type::Tech);
    ZORInsErrorQueue::Push(error.what(), ZORInsErrorQueue::Type::Tech);
    return ZORInsAction::kBaseModule.Fatal();
  }
}

template <typename Body>
ResultCode RunAfresh(ZORInsAction& action, Body body) {
  ZORInsAction::ProgressSetLabel(action.GetTitle());
  action.SetReturnCodeElement(nullptr);
  return Guarded(action, body);
}

}  // namespace

ZORInsAction::ZORInsAction(ActionDeclaration declaration)
    : class_(declaration.action_class),
      element_(std::move(declaration.element)),
      media_(&declaration.media),
      feature_(std::move(declaration.feature)),
      id_(GetAttribute("id")),
      order_(declaration.order),
      condition_(GetAttribute("condition"), feature_),
      test_with_original_media_(GetAttribute("testWithOriginalMedia") != "false"),
      duration_(ParseDuration(GetAttribute("duration"))),
      disk_space_(ParseDiskSpace(GetAttribute("diskSpace"))),
      when_first_install_(ParsePhase(GetAttribute("whenFirstInstall"), Phase::kNormal)),
      when_additional_(ParsePhase(GetAttribute("whenAdditional"), Phase::kNever)),
      when_upgrade_(ParsePhase(GetAttribute("whenUpgrade"), Phase::kNever)),
      when_delete_(ParsePhase(GetAttribute("whenDelete"), Phase::kNever)),
      when_reconfig_(ParsePhase(GetAttribute("whenReconfig"), Phase::kNever)),
      only_execute_(ParseMask(GetAttribute("onlyExecute"), kSourceKindWords)),
      only_if_ui_(ParseMask(GetAttribute("onlyIfUI"), kUIModeWords)) {
  MarkUnknownWords();
}

// Each of these falls back on its default for a word that it does not know, which a media's check
// then tells its author.
void ZORInsAction::MarkUnknownWords() const {
  const auto mark_unless = [this](const char* name, auto known) {
    const std::string text = GetAttribute(name);
    if (!text.empty() && !known(text)) element_->MarkUnknownValue(name);
  };
  for (const char* name : kPhaseAttributes) {
    // The engine reads "atTheEnd" with whatever number its rest begins with, or none.
    mark_unless(name, [](const std::string& text) {
      const std::string_view pass = std::string_view{text}.substr(
          text.starts_with(kAtTheEnd) ? kAtTheEnd.size() : text.size());
      return FindPhase(text).has_value() && (pass.empty() || IsStrictAmount(pass, {}));
    });
  }
  mark_unless("onlyExecute",
              [](const std::string& text) { return IsWord(text, kSourceKindWords); });
  mark_unless("onlyIfUI", [](const std::string& text) { return IsWord(text, kUIModeWords); });
  // Only "false" changes what the engine does; any other word reads as "true".
  mark_unless("testWithOriginalMedia", [](const std::string& text) {
    return std::ranges::find(kFlagWords, text) != std::end(kFlagWords);
  });
  // The engine takes whatever number these begin with.
  mark_unless("duration", [](const std::string& text) {
    return IsStrictAmount(text, {"ms", "s", "m", "min"});
  });
  mark_unless("diskSpace", [](const std::string& text) {
    return IsStrictAmount(text, {"KB", "MB"});
  });
  MarkUnknownValues(*element_, class_.values, class_.children);
}

bool IsAllowedValue(const AttributeValues& values, std::string_view text) {
  if (text.empty()) return true;
  if (!values.words.empty()) return std::ranges::find(values.words, text) != values.words.end();
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc{} && end == text.data() + text.size() && number >= 0;
}

bool ZORInsAction::ReadsAttribute(std::string_view name) const {
  constexpr std::string_view kReadWhenRunning[] = {
      "msgCatalog", "msgKey", "runAs", "actSuccess", "actWarning", "actError", "actFatal"};
  const auto among = [name](const auto& names) {
    return std::ranges::find(names, name) != std::end(names);
  };
  if (among(kReadWhenRunning) || among(class_.attributes)) return true;
  return name.starts_with("act") &&
         std::ranges::find(class_.error_keys, name.substr(3), &ActionErrorKey::name) !=
             class_.error_keys.end();
}

ZORInsAction::~ZORInsAction() = default;

void ZORInsAction::SetFeature(std::string feature, ZORInsMedia& media) {
  feature_ = std::move(feature);
  media_ = &media;
}

std::string ZORInsAction::NameInMessages() const {
  return NameInMessages(class_.tag, id_, feature_, order_);
}

std::string ZORInsAction::NameInMessages(std::string_view tag, const std::string& id,
                                         const std::string& feature, int order) {
  const std::string of_feature = " of feature " + feature;
  if (!id.empty()) return std::string{tag} + " \"" + id + '"' + of_feature;
  return std::string{tag} + " (action " + std::to_string(order + 1) + of_feature + ")";
}

std::string ZORInsAction::GetAttribute(const std::string& name) const {
  return element_->GetAttributeValue(name);
}

bool ZORInsAction::IsElevated() const {
  using enum ActionClass::Elevation;
  return class_.elevation == kByAttribute ? GetAttribute("runAs") != "user"
                                          : class_.elevation == kAlways;
}

std::int64_t ZORInsAction::DurationByDiskSpace() const {
  constexpr std::uint64_t kBytesPerMillisecond = 5000;
  constexpr std::int64_t kForSmallSizes = 100;
  const std::int64_t duration = GetDiskSpace() / kBytesPerMillisecond;
  return duration == 0 ? kForSmallSizes : duration;
}

void ZORInsAction::AddDescription(XML::Element& parent) const {
  const ZORInsDB& state = ZORInsDB::Require(kBaseModule, /*site=*/1279);
  auto description = XML::Element::Create("Action");
  description->SetAttribute("feature", feature_);
  description->SetAttribute("id", id_.empty() ? feature_ : id_);
  description->SetAttribute("order", std::to_string(order_));
  description->SetAttribute("size", std::to_string(GetDiskSpace()));
  description->SetAttribute("duration", std::to_string(GetDuration()));
  description->SetAttribute("type", class_.tag);
  description->SetAttribute(
      "mode", ZORInsEnum::NamesOf(ModeFor(*this, state.GetInstallMode(), state)).reported);
  parent.AddChild(std::move(description));
}

Phase ZORInsAction::ParsePhase(const std::string& text, Phase fallback) {
  return FindPhase(text).value_or(fallback);
}

std::optional<Phase> ZORInsAction::FindPhase(const std::string& text) {
  if (text.starts_with(kAtTheEnd))
    return Phase{ZORInsString::ToInt(text.substr(kAtTheEnd.size()), 0)};
  for (const auto& [word, phase] : kPhaseWords) {
    if (text == word) return phase;
  }
  return std::nullopt;
}

Phase ZORInsAction::GetPhase(InstallMode mode, int pass) const {
  const Phase declared = [&] {
    switch (ModeFor(*this, mode, ZORInsDB::Require(kBaseModule, /*site=*/603))) {
      case InstallMode::FirstInstall:
        return when_first_install_;
      case InstallMode::Additional:
        return when_additional_;
      case InstallMode::Upgrade:
        return when_upgrade_;
      case InstallMode::Reconfig:
        return when_reconfig_;
      case InstallMode::Uninstall:
        return when_delete_;
      case InstallMode::SoftwareMgt:
        return GetType() == ActionType::kFile ? Phase::kNever : when_upgrade_;
    }
    return Phase::kNever;
  }();
  if (declared <= Phase::kAtTheEnd) return declared;
  return pass < static_cast<int>(declared) ? Phase::kNever : Phase::kAtTheEnd;
}

bool ZORInsAction::operator<(const ZORInsAction& other) const {
  const bool installs_files = GetType() == ActionType::kFile;
  if (installs_files != (other.GetType() == ActionType::kFile)) return installs_files;
  if (IsDeclarationOnly() != other.IsDeclarationOnly()) return IsDeclarationOnly();
  return feature_ == other.feature_ ? order_ < other.order_ : IsBefore(other);
}

bool ZORInsAction::IsBefore(const ZORInsAction& other) const {
  return media_->GetFeatureOrder(feature_) < other.media_->GetFeatureOrder(other.feature_);
}

ResultCode ZORInsAction::Execute() {
  return RunAfresh(*this, [this] {
    // What an action that failed half way wrote is the installation's all the same.
    try {
      const ResultCode code = DoExecute();
      action_results::NoteWritten(*this);
      return code;
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      try {
        action_results::NoteWritten(*this);
      } catch (const std::exception&) {
        // The action's own failure is told; the list keeps a write that was announced.
      }
      std::rethrow_exception(failure);
    }
  });
}

ResultCode ZORInsAction::Delete() {
  return RunAfresh(*this, [this] { return DoDelete(); });
}

ResultCode ZORInsAction::Back() {
  return Guarded(*this, [this] { return DoBack(); });
}

std::string ZORInsAction::GetMessage(const std::string& suffix,
                                     const std::vector<std::string>& parameters,
                                     bool* found) const {
  return ZORInsMsgCatalog::BuildMessage(kEngineCatalog, GetTagName() + suffix, parameters, found);
}

std::string ZORInsAction::GetTitle() const {
  const InstallMode mode = ZORInsDB::Require(kBaseModule, /*site=*/511).GetInstallMode();
  std::string suffix = ".Title";
  if (mode == InstallMode::Uninstall) suffix = ".Uninstall.Title";
  if (mode == InstallMode::SoftwareMgt) suffix = ".SoftwareMgt.Title";
  bool found = false;
  const std::string own = GetMessage(suffix, {}, &found);
  return found ? own : EngineMessage("ZORAdmInstAction" + suffix);
}

void ZORInsAction::ProgressSetLabel(std::string text) {
  ZORInsCommunication::GetInstance().messageQueue.Push<ZORInsMessageProgressLabel>(std::move(text));
}

void ZORInsAction::ProgressAddInfo(std::string text) {
  ZORInsCommunication::GetInstance().messageQueue.Push<ZORInsMessageProgressInfo>(std::move(text));
}

void ZORInsAction::AddDuration(std::int64_t milliseconds) {
  ZORInsCommunication::GetInstance().AddDuration(milliseconds);
}

void ZORInsAction::AddDiskSpace(std::uint64_t bytes) {
  ZORInsCommunication::GetInstance().AddDiskSpace(bytes);
}

bool ZORInsAction::IsExitInstallerRequested() {
  return ZORInsCommunication::GetInstance().GetExitInstaller();
}

void ZORInsAction::PassPointOfNoReturn() {
  ZORInsCommunication::GetInstance().PassPointOfNoReturn();
}

void ZORInsAction::ResetInstalledFilesData() { ZORInsActionFile::ResetInstalledFilesData(); }

void ZORInsAction::ResetExistingDirectories() { ZORInsActionFile::ResetExistingDirectories(); }

void ZORInsAction::CloseBackupArchives() { ZORInsActionFile::CloseBackupArchives(); }
