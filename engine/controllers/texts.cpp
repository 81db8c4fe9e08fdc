// How a controller finds its panel's texts in the message catalogs.

#include "engine/controllers/controller.h"
#include "engine/core/byte_units.h"
#include "engine/core/error_queue.h"
#include "engine/core/msg_catalog.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"
#include "engine/variables/variable.h"
#include "setupbase/text/strings.h"

namespace {

using ZORInsEnum::InstallMode;

constexpr int kMaxLabels = 30;

// Null for a first installation.
const char* SuffixOf(InstallMode mode) {
  switch (mode) {
    case InstallMode::Additional:
      return ".Additional";
    case InstallMode::Upgrade:
      return ".Upgrade";
    case InstallMode::Reconfig:
      return ".Reconfig";
    case InstallMode::Uninstall:
      return ".Uninstall";
    case InstallMode::SoftwareMgt:
      return ".SoftwareMgt";
    case InstallMode::FirstInstall:
      break;
  }
  return nullptr;
}

// What may stand between a panel's key and a text's suffix, the most specific first.
std::vector<std::string> KeyVariants(const ZORInsDB& state, const ZORInsVariable* variable) {
  std::vector<std::string> variants;
  if (const char* mode = SuffixOf(state.GetInstallMode())) variants.emplace_back(mode);
  if (variable != nullptr) {
    const ZORInsMedia& media = variable->GetMedia();
    const std::string type = '.' + media.GetType();
    variants.insert(variants.end(), {type + state.GetUISuffix(), type});
    if (media.GetInstMode() != ZORInsMedia::InstMode::kStandalone) {
      const std::string kind =
          media.GetInstMode() == ZORInsMedia::InstMode::kUpgrade ? ".Delta" : ".FullHF";
      variants.insert(variants.end(), {kind + type, kind});
    }
  }
  variants.insert(variants.end(), {state.GetUISuffix(), ""});
  return variants;
}

void AppendLines(std::vector<std::string>& lines, std::string text) {
  std::erase(text, '\r');
  if (text == "\n" || text == " ") {
    lines.emplace_back();
  } else if (!text.empty()) {
    for (std::string& line : ZORInsString::Split(text, '\n', /*keep_empty=*/true)) {
      lines.push_back(std::move(line));
    }
  }
}

}  // namespace

std::string ZORInsController::GetMessage(const std::string& suffix,
                                         const std::vector<std::string>& parameters,
                                         bool* found) const {
  const ZORInsDB& state = ZORInsDB::Require(kBaseModule, /*site=*/433);
  std::string text;
  bool hit = false;
  for (const std::string& variant : KeyVariants(state, variable_.get())) {
    text = ZORInsMsgCatalog::BuildMessage(msg_catalog_, GetMsgKey() + variant + suffix, parameters,
                                          &hit);
    if (hit) break;
  }
  if (found != nullptr) *found = hit;
  return text;
}

std::string ZORInsController::GetMessageOr(const std::string& suffix, const std::string& fallback,
                                           const std::vector<std::string>& parameters) const {
  bool found = false;
  const std::string text = GetMessage(suffix, parameters, &found);
  return found ? text : fallback;
}

void ZORInsController::QueueRefusal(const std::string& kind, const std::string& suffix,
                                    const std::vector<std::string>& parameters) const {
  ZORInsErrorQueue::Push(GetMessageOr(suffix, EngineMessage(kind + suffix, parameters), parameters),
                         ZORInsErrorQueue::User);
}

std::string ZORInsController::GetItemLabel(const std::string& item,
                                           const std::string& own_catalog) const {
  return ZORInsMsgCatalog::FindMessage(own_catalog.empty() ? msg_catalog_ : own_catalog, item)
      .value_or(item);
}

std::string ZORInsController::GetNextButtonLabel() const {
  return EngineMessage("ButtonDefault.Next");
}

std::string ZORInsController::GetBackButtonLabel() const {
  return EngineMessage("ButtonDefault.Back");
}

std::string ZORInsController::GetCancelButtonLabel() const {
  return EngineMessage("ButtonDefault.Cancel");
}

std::string ZORInsController::GetLastLine(const std::vector<std::string>& words) const {
  const std::string prefix =
      "AllPanels" + ZORInsDB::Require(kBaseModule, /*site=*/341).GetUISuffix();
  std::string line;
  const auto append = [&](const std::string& suffix) {
    line += ZORInsMsgCatalog::FindMessage(kEngineCatalog, prefix + suffix, words).value_or("");
  };
  if (IsBackButtonEnabled()) append(".lastLineBack");
  if (AllowClear()) append(".lastLineClear");
  if (AllowQuit()) append(".lastLine");
  if (const std::string next = GetLastLineNext(); !next.empty()) append(next);
  return line;
}

std::string ZORInsController::GetTitle() const {
  if (variable_) return GetTitle(variable_->GetMedia());
  const std::shared_ptr<ZORInsMedia> media =
      ZORInsDB::Require(kBaseModule, /*site=*/263).GetMedia();
  return media ? GetTitle(*media) : std::string{};
}

std::string ZORInsController::GetTitle(const ZORInsMedia& media) const {
  return EngineMessage(
      "Title.Template",
      {media.GetProductInfo("versionLongName"), media.GetProductInfo("description"),
       GetMediaTypeText(media.GetType()), GetMessageOr(".Title", GetControllerId())});
}

std::vector<std::string> ZORInsController::GetLabels() const {
  std::vector<std::string> lines;
  for (int number = 1; number <= kMaxLabels; ++number) {
    const std::optional<std::string> own = GetLabel(number);
    AppendLines(lines,
                own ? *own : GetMessageOr(".Label" + std::to_string(number), "", msg_params_));
  }
  return lines;
}

std::string ZORInsController::GetName() const {
  if (std::string name = GetMessageOr(".Name", ""); !name.empty()) return name;
  const std::vector<std::string> labels = GetLabels();
  return labels.size() == 1 ? labels.front() : GetControllerId();
}

std::string ZORInsController::GetResumeText() const {
  const std::string text = GetResumeText_impl();
  return text == " " ? "" : text;
}

std::string ZORInsController::GetResumeText_impl() const { return GetMessageOr(".Resume", ""); }

std::string ZORInsController::GetMediaTypeText(const std::string& type) {
  return ZORInsMsgCatalog::FindMessage(kEngineCatalog, "Media." + type + ".Text").value_or("");
}

std::vector<std::string> ZORInsController::GetSizeParams(std::uint64_t bytes) {
  struct Unit {
    std::uint64_t size;
    const char* key;
    int decimals;
  };
  constexpr Unit kUnits[] = {{kGigabyte, "SelectProduct.SizeGb", 2},
                             {kMegabyte, "SelectProduct.SizeMb", 2},
                             {kKilobyte, "SelectProduct.SizeKb", 0}};
  for (const auto& [size, key, decimals] : kUnits) {
    if (bytes <= size) continue;
    const double number = static_cast<double>(bytes) / static_cast<double>(size);
    return {ZORInsString::ToFixedPrecision(number, decimals), EngineMessage(key)};
  }
  return {std::to_string(bytes), EngineMessage("SelectProduct.SizeB")};
}
