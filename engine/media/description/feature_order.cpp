// Which features take part in an installation, and in which order.

#include <cstddef>
#include <queue>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/exception.h"
#include "engine/media/description/media.h"
#include "engine/media/records/installed_components.h"
#include "engine/media/state/db.h"

namespace {

using ZORInsEnum::InstallMode;

// The error number tells who missed the feature.
enum Lookup : unsigned { kRoot = 1, kActionOrder = 2, kSetOrder = 3, kDirect = 4 };

constexpr unsigned kEarlyInstallSite = 719;
constexpr unsigned kActionOrderSite = 743;
constexpr unsigned kSetOrderSite = 787;

[[noreturn]] void ThrowUnknownFeature(const std::string& name, unsigned lookup) {
  throw ZORInsError::Exception{"Cannot find feature " + name, ZORInsMedia::kModule.Error(lookup)};
}

bool InstallsEarly(const ZORInsFeatureInclude& include) {
  using enum ZORInsFeatureInclude::EarlyInstall;
  if (include.early_install != kIfNotInstalled) return include.early_install == kAlways;
  return !ZORInsDB::Require(ZORInsMedia::kModule, kEarlyInstallSite)
              .GetInstalledComponents()
              .GetInstalledFiles()
              .contains(include.name);
}

}  // namespace

const ZORInsFeature& ZORInsMedia::GetFeature(const std::string& name) const {
  const ZORInsFeature* feature = FindFeature(name);
  if (!feature) ThrowUnknownFeature(name, kDirect);
  return *feature;
}

std::size_t ZORInsMedia::GetFeatureOrder(const std::string& name) const {
  const ZORInsFeature* feature = FindFeature(name);
  return feature ? feature->GetOrder() : ZORInsFeature::kNotPlaced;
}

ZORInsFeature* ZORInsMedia::FindIncludedFeature(const std::string& name, unsigned error_number) {
  if (const auto found = features_.find(name); found != features_.end()) return &found->second;
  const unsigned site = error_number == kActionOrder ? kActionOrderSite : kSetOrderSite;
  const InstallMode mode = ZORInsDB::Require(kModule, site).GetInstallMode();
  if (mode == InstallMode::Uninstall || mode == InstallMode::SoftwareMgt) return nullptr;
  ThrowUnknownFeature(name, error_number);
}

// Depth first, with a stack of its own: a media decides how long a chain of includes is.
ZORInsMedia::FeatureList ZORInsMedia::ComputeActionOrder(NameSet& early) {
  struct Visit {
    ZORInsFeature* feature;
    std::size_t next_include = 0;
  };
  std::vector<Visit> path;
  const auto enter = [&](ZORInsFeature* feature) {
    if (feature && feature->IsConditionTrue(*this)) path.push_back({feature});
  };

  const auto root = features_.find(root_feature_);
  if (root == features_.end()) ThrowUnknownFeature(root_feature_, kRoot);
  early.clear();
  NameSet visited{root_feature_};
  FeatureList order;
  enter(&root->second);
  while (!path.empty()) {
    auto& [feature, next_include] = path.back();
    if (next_include == feature->GetIncludes().size()) {
      order.push_back(feature);
      path.pop_back();
      continue;
    }
    const ZORInsFeatureInclude& include = feature->GetIncludes()[next_include++];
    if (!include.condition.Evaluate(*this)) continue;
    if (InstallsEarly(include)) early.insert(include.name);
    if (visited.insert(include.name).second) enter(FindIncludedFeature(include.name, kActionOrder));
  }
  return order;
}

ZORInsMedia::FeatureList ZORInsMedia::CollectIncludedFeatures(const std::string& start) {
  NameSet visited;
  return CollectIncludedFeatures(start, visited);
}

ZORInsMedia::FeatureList ZORInsMedia::CollectIncludedFeatures(const std::string& start,
                                                              NameSet& visited) {
  FeatureList features;
  visited.insert(start);
  std::queue<const std::string*> names;
  for (names.push(&start); !names.empty(); names.pop()) {
    ZORInsFeature* feature = FindIncludedFeature(*names.front(), kSetOrder);
    if (!feature || !feature->IsConditionTrue(*this)) continue;
    features.push_back(feature);
    for (const ZORInsFeatureInclude& include : feature->GetIncludes()) {
      if (visited.contains(include.name) || !include.condition.Evaluate(*this)) continue;
      visited.insert(include.name);
      names.push(&include.name);
    }
  }
  return features;
}

std::vector<const ZORInsFeature*> ZORInsMedia::CollectProductFeatures(
    const std::vector<std::string>& products, Includes includes) const {
  std::vector<const ZORInsFeature*> features;
  NameSet visited;
  std::vector<const std::string*> names;
  for (const std::string& product : products) {
    if (visited.insert(product).second) names.push_back(&product);
  }
  for (std::size_t next = 0; next < names.size(); ++next) {
    const ZORInsFeature* feature = FindFeature(*names[next]);
    if (!feature || !feature->IsConditionTrue(*this)) continue;
    features.push_back(feature);
    for (const ZORInsFeatureInclude& include : feature->GetIncludes()) {
      const bool counts = includes == Includes::kPossible ? include.condition.MayHold(*this)
                                                          : include.condition.Evaluate(*this);
      if (counts && visited.insert(include.name).second) names.push_back(&include.name);
    }
  }
  return features;
}

void ZORInsMedia::OrderFeatures(NameSet& early) {
  FeatureList order = ComputeActionOrder(early);
  for (ZORInsFeature* feature : action_order_) feature->SetOrder(ZORInsFeature::kNotPlaced);
  action_order_ = std::move(order);
  for (std::size_t index = 0; index < action_order_.size(); ++index) {
    action_order_[index]->SetOrder(index);
  }
  set_order_ = CollectIncludedFeatures(root_feature_);
  if (set_order_.size() != action_order_.size()) {
    throw ZORInsError::Exception{"Feature lists don't have the same size.", kModule.Fatal()};
  }
}

void ZORInsMedia::MarkEarlyFeatures(const NameSet& early) {
  NameSet visited;
  std::unordered_set<const ZORInsFeature*> marked;
  for (const std::string& name : early) {
    if (visited.contains(name)) continue;
    const FeatureList included = CollectIncludedFeatures(name, visited);
    marked.insert(included.begin(), included.end());
  }
  for (auto& [name, feature] : features_) feature.SetEarlyInstall(marked.contains(&feature));
}
