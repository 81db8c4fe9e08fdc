#include "doctools/lexiconjoin/glossary.h"

#include <map>
#include <utility>

namespace lexiconjoin {
namespace {

constexpr const char* kRefAttributes[] = {"brand", "fullpath", "lang", "module"};

bool IsInstalledRef(const XML::Element& element, const Modules& installed) {
  const std::string module = element.GetAttributeValue("module");
  return element.GetName() == "ref" && (module == "all" || installed.contains(module));
}

std::shared_ptr<XML::Element> FilterDefinition(const XML::Element& source,
                                               const Modules& installed) {
  auto definition = XML::Element::Create("define");
  definition->SetAttribute("id", source.GetAttributeValue("id"));
  for (const auto& child : source.GetChildren()) {
    if (!IsInstalledRef(*child, installed)) continue;
    auto ref = XML::Element::Create("ref");
    for (const char* name : kRefAttributes) ref->SetAttribute(name, child->GetAttributeValue(name));
    definition->AddChild(std::move(ref));
  }
  return definition;
}

}  // namespace

std::shared_ptr<XML::Element> FilterGlossary(const XML::Element& master, const Modules& installed) {
  std::map<std::string, std::shared_ptr<XML::Element>> by_id;
  for (const auto& child : master.GetChildren()) {
    if (child->GetName() != "define") continue;
    const auto definition = FilterDefinition(*child, installed);
    if (!definition->content().empty()) by_id.emplace(child->GetAttributeValue("id"), definition);
  }
  auto root = XML::Element::Create("content");
  for (auto& [id, definition] : by_id) root->AddChild(std::move(definition));
  return root;
}

}  // namespace lexiconjoin
