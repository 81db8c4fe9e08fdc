// What a media must say of itself before a run writes anything for it. Each flaw below once let an
// installation end well with a tree or records that no later run could take up again.

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/core/exception.h"
#include "engine/core/sqlite.h"
#include "engine/media/description/feature.h"
#include "engine/media/description/media.h"
#include "engine/media/description/variable_table.h"
#include "engine/media/layout.h"
#include "engine/variables/types/select_product.h"
#include "engine/vocabulary/reserved_names.h"

namespace {

[[noreturn]] void Refuse(const std::string& flaw, ZORInsMedia::Place place) {
  throw ZORInsMedia::Flaw{"The media cannot be installed: " + flaw, ZORInsMedia::kModule.Error(),
                          std::move(place)};
}

std::optional<std::int64_t> ReadNumber(std::string_view text) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// The records of a folder name the products that the selection chose, each by its feature. A media
// that installs into no folder, such as one that only launches others, keeps no records.
void CheckProductSelection(const ZORInsMedia& media) {
  if (!media.GetDeclaredVariables().FindByName(kTargetPathVariable)) return;
  bool offered = false;
  for (const auto& [name, feature] : media.GetFeatureTable()) {
    for (const auto& variable : feature.GetVariableNodes()) {
      const auto* selection = dynamic_cast<const ZORInsVariableSelectProduct*>(variable.get());
      if (!selection) continue;
      offered = true;
      for (const ZORInsVariableSetting& product : selection->GetSettings()) {
        if (!product.GetItem().empty() && !media.FindFeature(product.GetItem())) {
          Refuse("the product " + product.GetItem() + " of " + kSelectProductVariable +
                     " has no feature in meta.TOCxml.",
                 {kMetaTOCFile, "", "name", product.GetItem()});
        }
      }
    }
  }
  if (!offered)
    Refuse(std::string{"meta.TOCxml offers no product: it has no "} + kSelectProductVariable + ".",
           {kMetaTOCFile, "Features"});
}

// A file of a featureid that no feature has, or of a feature without a FileAction, whose archive
// the media would never be asked for, would never be installed, nor checked or removed.
void CheckFilesHaveFeatures(const ZORInsMedia& media,
                            const std::map<std::int64_t, std::string>& features_by_id) {
  std::string known;
  std::string without_files;
  for (const auto& [id, name] : features_by_id) {
    known += (known.empty() ? "" : ", ") + std::to_string(id);
    if (!media.FindFeature(name)->GetActionPointer()) {
      without_files += (without_files.empty() ? "" : ", ") + std::to_string(id);
    }
  }
  ZORInsSQLiteStatement orphan;
  // The ids are numbers that this function wrote, so they may stand in the statement itself. As
  // text, they match an id that the list holds as a number or as its text alike.
  if (!orphan.Prepare("SELECT featureid, dest FROM Files WHERE CAST(featureid AS TEXT) NOT IN (" +
                          known + ") LIMIT 1",
                      media.GetMediaDB())) {
    return;  // The file list's own check names what is wrong with it.
  }
  if (orphan.Step()) {
    Refuse("media.db lists \"" + orphan.GetText(1) + "\" for the featureId " + orphan.GetText(0) +
               ", which no feature of meta.TOCxml has.",
           {kMediaDBFile});
  }
  if (without_files.empty() ||
      !orphan.Prepare("SELECT featureid, dest FROM Files WHERE CAST(featureid AS TEXT) IN (" +
                          without_files + ") LIMIT 1",
                      media.GetMediaDB())) {
    return;
  }
  if (orphan.Step()) {
    const std::string& name = features_by_id.at(orphan.GetInt64(0));
    Refuse("media.db lists \"" + orphan.GetText(1) + "\" for the featureId " + orphan.GetText(0) +
               " of " + name + ", which has no FileAction in meta.TOCxml to install it.",
           {kMediaDBFile});
  }
}

// The file list finds the files of a feature by its featureId.
void CheckFeatureIds(const ZORInsMedia& media) {
  std::map<std::int64_t, std::string> features_by_id;
  for (const auto& [name, feature] : media.GetFeatureTable()) {
    const std::string& id = feature.GetFeatureId();
    if (id.empty()) continue;
    const std::optional<std::int64_t> number = ReadNumber(id);
    if (!number)
      Refuse("the featureId \"" + id + "\" of " + name + " in meta.TOCxml is no number.",
             {kMetaTOCFile, "Feature", "featureId", id});
    if (const auto [held, added] = features_by_id.try_emplace(*number, name); !added) {
      Refuse(
          "meta.TOCxml gives the featureId " + id + " to " + held->second + " and to " + name + ".",
          {kMetaTOCFile, "Feature", "name", name});
    }
  }
  CheckFilesHaveFeatures(media, features_by_id);
  ZORInsSQLiteStatement listed;
  // A file list without a feature table is judged by its files alone.
  if (!listed.Prepare("SELECT featureid, name FROM Features", media.GetMediaDB())) return;
  while (listed.Step()) {
    const std::string name = listed.GetText(1);
    const ZORInsFeature* feature = media.FindFeature(name);
    if (!feature || ReadNumber(feature->GetFeatureId()) != ReadNumber(listed.GetText(0))) {
      Refuse(
          "media.db gives " + name + " the featureId " + listed.GetText(0) + ", meta.TOCxml " +
              (feature ? "\"" + feature->GetFeatureId() + "\"" : std::string{"no such feature"}) +
              ".",
          {kMediaDBFile});
    }
  }
}

}  // namespace

void ZORInsMedia::CheckDescription() const {
  // The level names the records and the folder of the media's copy.
  if (!HasProductInfo("spLevel")) {
    Refuse("media.xml gives no level: no <ProductInfos> of it has the attribute spLevel.",
           {kMediaXMLFile, "ProductInfos"});
  }
  if (level_ == ZORInsVersion{}) {
    Refuse("media.xml gives no level above 0 (ProductInfos spLevel=\"" + GetProductInfo("spLevel") +
               "\").",
           {kMediaXMLFile, "ProductInfos", "spLevel"});
  }
  // The folder of the resource bundle and of the files for this system, below the installation
  // folder.
  if (const std::string osds = GetOsds();
      osds == "." || osds == ".." || osds.find_first_of("/\\") != std::string::npos) {
    Refuse("the osds \"" + osds + "\" of media.xml is no plain folder name: the installer keeps" +
               " the resource bundle in the folder of that name in the installation folder.",
           {kMediaXMLFile, "ProductInfos", "osds"});
  }
  if (!inst_mode_known_) {
    Refuse("the instMode of media.xml is none of standalone, upgrade and standalone_upgrade.",
           {kMediaXMLFile, "Media", "instMode"});
  }
  CheckProductSelection(*this);
  CheckFeatureIds(*this);
}
