// Filling a media's table of features: from its meta.TOCxml, or from those of the installed levels.

#include <string>
#include <utility>

#include "engine/core/exception.h"
#include "engine/media/description/media.h"
#include "engine/media/description/xml_root.h"
#include "engine/media/layout.h"
#include "engine/media/records/installed_components.h"
#include "engine/media/records/snapshot.h"
#include "engine/media/state/db.h"
#include "engine/variables/variable.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/path.h"
#include "setupbase/xml/element.h"

namespace {

constexpr unsigned kInstalledMediaSite = 250;

}  // namespace

void ZORInsMedia::LoadMetaTOC(const std::string& path) {
  ReadFeaturesRoot(*ZORInsReadXMLRoot(path));
}

void ZORInsMedia::LoadMetaTOC(std::istream& stream, const std::string& name) {
  ReadFeaturesRoot(*ZORInsReadXMLRoot(stream, name));
}

void ZORInsMedia::ReadFeaturesRoot(const XML::Element& root) {
  if (root.GetName() != "Features") {
    throw ZORInsError::Exception{"Incorrect meta.TOCxml root element: " + root.GetName(),
                                 kModule.Fatal()};
  }
  for (const auto& element : root.GetChildren()) AddFeature(ZORInsFeature{*element, *this});
  if (!features_.contains(root_feature_)) {
    throw Flaw{"Root feature \"" + root_feature_ + "\" not found in the metaTOC.",
               kModule.Fatal(),
               {kMediaXMLFile, "Media", "rootFeature"}};
  }
  if (display_resume_) {
    AddBuiltInVariable(XML::Element{
        "Resume",
        {{"name", kResumeVariable}, {"volatile", "true"}, {"msgCatalog", "ZORInsUIResume"}}});
  }
  if (display_finish_) {
    AddBuiltInVariable(XML::Element{"CheckBoxes",
                                    {{"name", kFinishPanelVariable},
                                     {"volatile", "true"},
                                     {"reconfigurable", "true"},
                                     {"msgCatalog", "ZORInsUIFinish"},
                                     {"canSubscribe", "true"}}});
  }
}

// The first feature of a name stays.
void ZORInsMedia::AddFeature(ZORInsFeature feature) {
  const std::string name = feature.GetName();
  const ZORInsFeature& held = features_.try_emplace(name, std::move(feature)).first->second;
  for (const auto& variable : held.GetVariableNodes()) declared_variables_.Insert(variable);
}

void ZORInsMedia::AddBuiltInVariable(const XML::Element& declaration) {
  built_in_variables_.push_back(
      ZORInsVariable::Create({.element = declaration, .feature = root_feature_, .media = *this}));
  declared_variables_.Insert(built_in_variables_.back());
}

void ZORInsMedia::LoadInstalledMedia(const std::string& install_data,
                                     const InstalledMedias& installed) {
  const auto& levels =
      ZORInsDB::Require(kModule, kInstalledMediaSite).GetInstalledComponents().GetInstalledFiles();
  ZORInsFeature merged_root{kInstalledRootFeature};
  ZORInsVersion newest;
  std::string newest_description;
  for (const auto& [level, medias] : installed) {
    for (const auto& [media_name, media] : medias) {
      const ZORInsIO::Path folder =
          snapshot::DescriptionFolder(ZORInsIO::Path{install_data}, level.GetText(), media_name);
      if (level > newest) {
        newest = level;
        newest_description = (folder + kMediaXMLFile).GetPath();
      }
      for (const auto& element :
           ZORInsReadXMLRoot((folder + kMetaTOCFile).GetPath())->GetChildren()) {
        const std::string name = element->GetAttributeValue("name");
        if (name == media->GetRootFeature()) {
          merged_root.MergeFrom(ZORInsFeature{*element, *this}, *this);
        } else if (const auto found = levels.find(name);
                   found != levels.end() && found->second == level) {
          AddFeature(ZORInsFeature{*element, *this});
        }
      }
    }
  }
  LoadMediaXML(newest_description);
  root_feature_ = kInstalledRootFeature;
  AddFeature(std::move(merged_root));
}

const ZORInsFeature* ZORInsMedia::FindFeature(const std::string& name) const {
  const auto found = features_.find(name);
  return found == features_.end() ? nullptr : &found->second;
}

std::shared_ptr<ZORInsAction> ZORInsMedia::FindAction(const std::string& id,
                                                      const std::string& feature) const {
  const ZORInsFeature* found = FindFeature(feature);
  return found ? found->FindAction(id) : nullptr;
}
