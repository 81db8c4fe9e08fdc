#include "engine/media/state/compatibility.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <string_view>

#include "engine/core/environment.h"
#include "engine/media/state/refusal.h"
#include "engine/vocabulary/feature_name.h"
#include "engine/vocabulary/version.h"

namespace {

using InstMode = ZORInsMedia::InstMode;
using TypeBits = ZORInsMedia::TypeBits;
using ZORInsEnum::InstallMode;

using enum LevelNumber;

std::string VersionName(const ZORInsMedia& media) { return media.GetProductName(); }

std::string TypeId(const ZORInsMedia& media) { return media.GetInstallationTypeAttribute("id"); }

std::string TypeName(const ZORInsMedia& media) {
  for (const char* attribute : {"name", "id"}) {
    if (std::string text = media.GetInstallationTypeAttribute(attribute); !text.empty())
      return text;
  }
  return VersionName(media);
}

// "DOC\German" for the media "DOC\German\manuals.media".
std::string LanguageKey(const std::string& root_feature) {
  const std::string prefix = ZORInsFeatureNamePrefix(root_feature);
  return prefix.substr(0, prefix.size() - 1);
}

class Compatibility {
 public:
  Compatibility(const ZORInsMedia& media, const ZORInsMedia::InstalledMedias& installed,
                const std::string& target)
      : media_{media}, installed_{installed}, target_{target} {}

  void Check(InstallMode mode) const {
    for (const auto& [level, medias] : installed_) {
      for (const auto& [name, other] : medias) {
        CheckType(name, *other);
        CheckRelease(*other);
      }
    }
    if (mode == InstallMode::Upgrade && installed_.size() == 1) {
      CheckUpgradeOf(installed_.begin()->first);
    }
    if (mode == InstallMode::Additional) CheckNotOlderThanItself();
    if (media_.GetTypeBits() == TypeBits::kQrb && !IsInstalled(TypeBits::kCode)) {
      RefuseVersion("Errors.DB.QRBNoCode");
    }
    if (mode == InstallMode::Reconfig) CheckReconfiguration();
    if (mode == InstallMode::Upgrade) CheckUpgrade();
  }

 private:
  static bool HasType(const auto& medias, TypeBits type) {
    return std::ranges::any_of(
        medias, [&](const auto& named) { return named.second->GetTypeBits() == type; });
  }

  bool IsInstalled(TypeBits type) const {
    return std::ranges::any_of(installed_,
                               [&](const auto& level) { return HasType(level.second, type); });
  }

  [[noreturn]] void RefuseVersion(const char* key) const {
    Refuse({key, {VersionName(media_)}, {target_}});
  }

  std::string CompareLevels(const ZORInsVersion& installed) const {
    return "Current media level: " + media_.GetLevelText() +
           ". Installed media level: " + installed.GetText();
  }

  void CheckType(const std::string& name, const ZORInsMedia& other) const {
    const std::string id = TypeId(media_);
    if (id.empty() && name != media_.GetRootFeature()) {
      Refuse(
          {.key = "Errors.DB.IncompatibleTypesNoIType",
           .details = {"Current media: " + media_.GetRootFeature(), "Installed media: " + name}});
    }
    if (!id.empty() && !other.IsCompatibleInstallationType(id)) {
      Refuse({"Errors.DB.IncompatibleTypes",
              {TypeName(media_), TypeName(other)},
              {"Current media id: " + id + ". Installed media id: " + TypeId(other)}});
    }
  }

  void CheckRelease(const ZORInsMedia& other) const {
    const auto require_equal = [&](const std::string& ours, const std::string& theirs) {
      if (ours == theirs) return;
      Refuse({.key = "Errors.DB.Along",
              .details = {VersionName(media_) + " (" + ours + ") and " + VersionName(other) + " (" +
                          theirs + ")"}});
    };
    require_equal(std::to_string(media_.GetLevel().Get(kRelease)),
                  std::to_string(other.GetLevel().Get(kRelease)));
    require_equal(media_.GetGALevel(), other.GetGALevel());
  }

  void CheckUpgradeOf(const ZORInsVersion& level) const {
    const std::string objection = ObjectionToUpgradeOf(level);
    if (objection.empty()) return;
    ZORInsErrorQueue::Push(CompareLevels(level), ZORInsErrorQueue::Tech);
    ZORInsErrorQueue::Push(target_, ZORInsErrorQueue::Tech);
    throw ZORInsError::Exception{objection, ZORInsDB::kModule.Warning()};
  }

  // Empty when there is none.
  std::string ObjectionToUpgradeOf(const ZORInsVersion& installed) const {
    const ZORInsVersion& level = media_.GetLevel();
    const std::vector<std::string> name{VersionName(media_)};
    if (media_.GetInstMode() == InstMode::kUpgrade &&
        level.Get(kBranch) != installed.Get(kBranch)) {
      if (installed.Get(kPinPoint) != 0) return EngineMessage("Errors.DB.PinPointChangingBranch");
      if (media_.IsPinPointLevel()) return EngineMessage("Errors.DB.PinPointWrongLevel", name);
    }
    if (media_.GetTypeBits() == TypeBits::kQrb && !IsInstalled(TypeBits::kQrb)) {
      return EngineMessage("Errors.DB.InstallQRBGA", name);
    }
    if (level < installed) return EngineMessage("Errors.DB.GreaterVersionInstalled", name);
    if (level > installed) return {};
    const std::string equal = EngineMessage("Errors.DB.EqualVersionInstalled", name);
    if (media_.GetInstMode() != InstMode::kStandaloneUpgrade) return equal;
    if (IsSwitchOn("ZORAdmInstAllowNonCommittedInstall")) return {};
    return equal + "\n" + EngineMessage("Errors.DB.FullHFAdditional");
  }

  // Added beside a later level of itself, a media would write back what that level changed or
  // removed, and the records would still give the later level.
  void CheckNotOlderThanItself() const {
    for (const auto& [level, medias] : installed_) {
      if (level > media_.GetLevel() && medias.contains(media_.GetRootFeature())) {
        Refuse({"Errors.DB.GreaterVersionInstalled",
                {VersionName(media_)},
                {CompareLevels(level), target_}});
      }
    }
  }

  void CheckReconfiguration() const {
    if (installed_.size() > 1) Refuse({.key = "Errors.DB.ReconfigUnstable", .details = {target_}});
    if (installed_.empty()) Refuse({.key = "Errors.DB.ReconfigEmpty", .details = {target_}});
    if (const ZORInsVersion& level = installed_.begin()->first; level != media_.GetLevel()) {
      Refuse({.key = "Errors.DB.ReconfigWrongVersion", .details = {target_, CompareLevels(level)}});
    }
  }

  void CheckUpgrade() const {
    if (installed_.empty()) RefuseVersion("Errors.DB.NoPreviousVersion");
    if (media_.IsPinPointLevel() && media_.GetInstMode() == InstMode::kUpgrade &&
        installed_.size() > 1) {
      Refuse({"Errors.DB.PinPointUnstableInstall"});
    }
    if (media_.GetTypeBits() == TypeBits::kDoc) CheckLanguage();
    if (media_.GetTypeBits() != TypeBits::kQrb) return;
    for (const auto& [level, medias] : installed_) {
      if (level < media_.GetLevel() && HasType(medias, TypeBits::kCode)) {
        RefuseVersion("Errors.DB.UpgradeCode");
      }
    }
  }

  void CheckLanguage() const {
    constexpr std::size_t kLanguageStart = std::string_view{"DOC\\"}.size();
    const std::string own_key = LanguageKey(media_.GetRootFeature());
    std::set<std::string> languages;
    for (const auto& [level, medias] : installed_) {
      for (const auto& [name, other] : medias) {
        const std::string key = LanguageKey(name);
        if (key == own_key) return;
        languages.insert(key.substr(std::min(kLanguageStart, key.size())));
      }
    }
    std::string line = "Media language: " + own_key + ". Installed language(s): ";
    for (const std::string& language : languages) line += language + " ";
    Refuse({.key = "Errors.DB.WrongLanguage", .details = {target_, line}});
  }

  const ZORInsMedia& media_;
  const ZORInsMedia::InstalledMedias& installed_;
  const std::string& target_;
};

}  // namespace

void CheckCompatibility(const ZORInsMedia& media, InstallMode mode,
                        const ZORInsMedia::InstalledMedias& installed, const std::string& target) {
  Compatibility{media, installed, target}.Check(mode);
}
