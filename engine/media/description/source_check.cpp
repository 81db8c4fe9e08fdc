#include "engine/media/description/source_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/actions/action.h"
#include "engine/actions/files/record_folders.h"
#include "engine/core/error_queue.h"
#include "engine/media/description/feature.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/variables/base_group.h"
#include "engine/variables/expressions/expander.h"
#include "engine/variables/variable.h"
#include "engine/vocabulary/condition_parser.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/path.h"
#include "setupbase/xml/parser.h"

namespace {

using Severity = MediaFinding::Severity;

constexpr std::string_view kConditionAttribute = "condition";
constexpr std::string_view kStepsTag = "Steps";
constexpr std::string_view kStepTag = "Step";
constexpr std::string_view kAnyStepTag = "Any";

// What scripts/make-media reads of a FileAction's `Files` children in a media's source.
constexpr std::string_view kMakerFilesTag = "Files";
constexpr std::string_view kMakerFilesAttributes[] = {"from", "to", "target", "bundle",
                                                      "doNotCheck"};
constexpr std::string_view kMakerFilesRequired[] = {"from"};
constexpr AttributeValues kMakerFilesValues[] = {{"bundle", kFlagWords},
                                                 {"doNotCheck", kFlagWords}};

// A folder that stands for the target in what the check works out of paths; it exists nowhere.
constexpr std::string_view kStandInTarget = "/pellum-media-check/target";
constexpr std::string_view kTargetExpression = "^e(TARGET_PATH)";
// The same for the source of a copy, which the check does not know.
constexpr std::string_view kStandInSource = "/pellum-media-check/source";

// Variables that the engine makes itself, whatever the media declares.
constexpr std::string_view kEngineVariables[] = {kResumeVariable, kFinishPanelVariable,
                                                 kIdentVariable,  kJreVariable,
                                                 kJdkVariable,    kExtraContentVariable};

struct Document {
  std::string name;
  std::string text;
  std::shared_ptr<XML::Element> root;

  std::size_t LineOf(const XML::Element& element) const { return LineAt(element.GetOffset()); }

  // The line of the attribute in the element's start tag, or the element's own.
  std::size_t LineOf(const XML::Element& element, std::string_view attribute) const {
    const std::size_t start = std::min(element.GetOffset(), text.size());
    const std::size_t tag_end = std::min(text.find('>', start), text.size());
    for (std::size_t at = text.find(attribute, start); at < tag_end;
         at = text.find(attribute, at + 1)) {
      const std::size_t after = text.find_first_not_of(" \t\r\n", at + attribute.size());
      if (XML::IsWhitespace(text[at - 1]) && after < tag_end && text[after] == '=') {
        return LineAt(at);
      }
    }
    return LineOf(element);
  }

  std::size_t LineAt(std::size_t offset) const {
    const auto end = text.begin() + std::min(offset, text.size());
    return 1 + std::count(text.begin(), end, '\n');
  }
};

// A description that is no well-formed XML, with what the parser says of it.
struct SyntaxError {
  MediaFinding finding;
};

Document Read(const std::string& folder, const char* name) {
  Document document{name, {}, nullptr};
  const std::string path = folder + "/" + name;
  std::ifstream file{path, std::ios::binary};
  try {
    if (file) document.text.assign(std::istreambuf_iterator<char>{file}, {});
  } catch (const std::exception& error) {
    throw std::runtime_error{"cannot read " + path + ": " + error.what()};
  }
  if (!file && !file.eof()) throw std::runtime_error{"cannot read " + path};
  std::istringstream stream{document.text};
  try {
    document.root = XML::Parser{stream}.Parse()->GetRootElement();
  } catch (const XML::Exception& error) {
    throw SyntaxError{{name, error.GetLine(), "no well-formed XML: " + error.GetMessage()}};
  } catch (const std::exception& error) {
    throw std::runtime_error{std::string{name} + ": " + error.what()};
  }
  if (!document.root) throw std::runtime_error{std::string{name} + ": holds no element"};
  return document;
}

// The message of an exception, with what the reader queued to explain it.
std::string Explain(const std::exception& error) {
  std::string text = error.what();
  for (const ZORInsErrorQueue::Item& item : ZORInsErrorQueue::GetIterator()) {
    text += " (" + item.message + ")";
  }
  ZORInsErrorQueue::Clear();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool Contains(const auto& names, std::string_view name) {
  return std::ranges::find(names, name) != std::end(names);
}

std::string Tag(const XML::Element& element) { return "<" + element.GetName() + ">"; }

// Whether `path` lies inside `folder`; both are canonical.
bool IsBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const auto [end, rest] = std::ranges::mismatch(folder, path);
  return end == folder.end() && rest != path.end();
}

class Check {
 public:
  Check(std::string folder, Document media, Document features, bool is_source)
      : folder_(std::move(folder)),
        media_(std::move(media)),
        features_(std::move(features)),
        is_source_(is_source) {}

  std::vector<MediaFinding> Run() {
    // A reader that stopped half way leaves the rest unmarked, which would all seem ignored.
    if (ReadDescriptions()) {
      Walk(media_, *media_.root);
      Walk(features_, *features_.root);
      CheckVariableNames(*features_.root);
      CheckDuplicatedVariables();
      CheckSteps();
    }
    std::ranges::stable_sort(findings_, {}, [](const MediaFinding& finding) {
      return std::pair{finding.file != kMediaXMLFile, finding.line};
    });
    return std::move(findings_);
  }

 private:
  void Add(const Document& document, const XML::Element* element, std::string text,
           Severity severity = Severity::kError) {
    findings_.push_back(
        {document.name, element ? document.LineOf(*element) : 0, std::move(text), severity});
  }

  void AddForAttribute(const Document& document, const XML::Element& element,
                       std::string_view attribute, std::string text) {
    findings_.push_back({document.name, document.LineOf(element, attribute), std::move(text)});
  }

  void AddAtPlace(const ZORInsMedia::Place& place, std::string text) {
    const Document* document = place.file == media_.name      ? &media_
                               : place.file == features_.name ? &features_
                                                              : nullptr;
    if (!document) {
      findings_.push_back({place.file, 0, std::move(text)});
      return;
    }
    const XML::Element* element = FindPlace(*document->root, place);
    if (!element) element = document->root.get();
    findings_.push_back({document->name,
                         place.attribute.empty() ? document->LineOf(*element)
                                                 : document->LineOf(*element, place.attribute),
                         std::move(text)});
  }

  static const XML::Element* FindPlace(const XML::Element& element,
                                       const ZORInsMedia::Place& place) {
    const auto attributes = element.attributes();
    const auto attribute =
        std::ranges::find(attributes, place.attribute, &XML::Element::Attribute::first);
    if ((place.tag.empty() || element.GetName() == place.tag) &&
        (place.attribute.empty() || (attribute != attributes.end() &&
                                     (place.value.empty() || attribute->second == place.value)))) {
      return &element;
    }
    for (const auto& child : element.GetChildren()) {
      if (const XML::Element* found = FindPlace(*child, place)) return found;
    }
    return nullptr;
  }

  // Whether both descriptions were read whole.
  bool ReadDescriptions() {
    XML::Element& root = *media_.root;
    if (is_source_ && !root.HasAttribute("volumes")) root.SetAttribute("volumes", "1");
    try {
      description_.ReadMediaRoot(root, kMediaXMLFile);
    } catch (const std::exception& error) {
      Add(media_, &root, "the installer refuses the media: " + Explain(error));
      return false;
    }
    if (description_.IsPinPointLevel()) {
      Add(media_, &root,
          "the level " + description_.GetLevelText() +
              " is a pin-point level, as its third number is not 0: it installs and upgrades, "
              "but cannot be committed",
          Severity::kWarning);
    }
    bool every_feature_read = true;
    for (const auto& element : features_.root->GetChildren()) {
      try {
        ZORInsFeature{*element, description_};
      } catch (const ZORInsActionRefusal& refusal) {
        // Where the slip is.
        every_feature_read = false;
        Add(features_, &refusal.GetElement(),
            "the installer refuses the feature: " + Explain(refusal));
      } catch (const std::exception& error) {
        every_feature_read = false;
        Add(features_, element.get(), "the installer refuses the feature: " + Explain(error));
      }
    }
    if (!every_feature_read) return false;
    try {
      description_.ReadFeaturesRoot(*features_.root);
      description_.CheckDescription();
    } catch (const ZORInsMedia::Flaw& flaw) {
      AddAtPlace(flaw.GetPlace(), "the installer refuses the media: " + Explain(flaw));
      return false;
    } catch (const std::exception& error) {
      Add(features_, nullptr, "the installer refuses the media: " + Explain(error));
      return false;
    }
    for (const auto& [name, feature] : description_.GetFeatureTable()) {
      for (const auto& variable : feature.GetVariableNodes()) {
        declared_.insert(variable->GetName());
        if (variable->GetType() == ZORInsVariable::Type::Path) paths_.insert(variable->GetName());
        if (variable->GetName().empty()) {
          nameless_.insert(ZORInsVariable::TypeToString(variable->GetType()));
        }
        if (auto group = std::dynamic_pointer_cast<const ZORInsVariableBaseGroup>(variable)) {
          groups_.emplace(variable->GetName(), std::move(group));
        }
      }
      for (const auto& action : feature.GetActions())
        actions_[&action->GetElement()] = action.get();
    }
    return true;
  }

  // Whether a reader looked at the element or at anything in it.
  bool IsTouched(const XML::Element& element) const {
    if (element.WasTextRead() || actions_.contains(&element)) return true;
    for (std::size_t index = 0; index < element.attributes().size(); ++index) {
      if (element.WasAttributeRead(index)) return true;
    }
    return std::ranges::any_of(element.GetChildren(),
                               [this](const auto& child) { return IsTouched(*child); });
  }

  void Walk(const Document& document, const XML::Element& element) {
    if (const auto action = actions_.find(&element); action != actions_.end()) {
      CheckAction(document, element, *action->second);
      return;
    }
    const auto attributes = element.attributes();
    const bool holds_something =
        !attributes.empty() || !element.GetChildren().empty() || !XML::IsBlank(element.GetText());
    if (holds_something && !IsTouched(element)) {
      Add(document, &element, Tag(element) + " is not read by the installer");
      return;
    }
    for (std::size_t index = 0; index < attributes.size(); ++index) {
      CheckAttribute(document, element, index, element.WasAttributeRead(index));
    }
    for (const auto& child : element.GetChildren()) Walk(document, *child);
  }

  void CheckAttribute(const XML::Element& element, std::size_t index, bool read) {
    CheckAttribute(features_, element, index, read);
  }

  void CheckAttribute(const Document& document, const XML::Element& element, std::size_t index,
                      bool read) {
    const auto& [name, value] = element.attributes()[index];
    if (!read) {
      AddForAttribute(
          document, element, name,
          "the attribute " + name + " of " + Tag(element) + " is not read by the installer");
    } else if (element.IsValueUnknown(index)) {
      AddForAttribute(
          document, element, name,
          name + "=\"" + value + "\" of " + Tag(element) + " is no value that the installer knows");
    }
  }

  void CheckAction(const Document& document, const XML::Element& element,
                   const ZORInsAction& action) {
    const ActionClass& action_class = action.GetClass();
    if (action_class.reads_nothing) return;
    const auto attributes = element.attributes();
    for (std::size_t index = 0; index < attributes.size(); ++index) {
      CheckAttribute(
          document, element, index,
          element.WasAttributeRead(index) || action.ReadsAttribute(attributes[index].first));
    }
    CheckRequired(document, element, action_class.required);
    for (const std::string_view attribute : action_class.written) {
      CheckPath(document, element, {attribute, PathAttribute::Use::kChanged});
    }
    for (const PathAttribute& path : action_class.paths) CheckPath(document, element, path);
    for (const std::string_view attribute : action_class.variables) {
      const std::string variable = element.GetAttributeValue(attribute);
      if (variable.empty() && element.HasAttribute(attribute) &&
          !Contains(action_class.required, attribute)) {
        AddForAttribute(document, element, attribute,
                        std::string{attribute} + "=\"\" of " + Tag(element) + " names no variable");
      }
      if (variable.empty() || IsDeclared(variable)) continue;
      AddForAttribute(document, element, attribute,
                      std::string{attribute} + "=\"" + variable + "\" of " + Tag(element) +
                          " names the variable " + variable + ", which no feature declares");
    }
    if (is_source_ && action_class.type == ActionType::kFile &&
        !file_actions_.insert(action.GetFeatureName()).second) {
      // Each would install every file of the feature, from one archive.
      Add(document, &element,
          Tag(element) + " is a second one of feature " + action.GetFeatureName() +
              ", which make-media cannot put on a media: give each feature one");
    }
    for (const auto& child : element.GetChildren()) {
      if (is_source_ && action_class.type == ActionType::kFile &&
          child->GetName() == kMakerFilesTag) {
        CheckMakerFiles(*child);
      } else {
        CheckChild(document, element, *child, action_class.children);
      }
    }
  }

  // A child of an action, or of such a child, by what the action reads of it.
  void CheckChild(const Document& document, const XML::Element& parent, const XML::Element& child,
                  std::span<const ChildElementClass> classes) {
    const auto found = std::ranges::find(classes, child.GetName(), &ChildElementClass::tag);
    if (found == classes.end()) {
      Add(document, &child, Tag(child) + " in " + Tag(parent) + " is not read by the installer");
      return;
    }
    const auto attributes = child.attributes();
    for (std::size_t index = 0; index < attributes.size(); ++index) {
      CheckAttribute(
          document, child, index,
          child.WasAttributeRead(index) || Contains(found->attributes, attributes[index].first));
    }
    CheckRequired(document, child, found->required);
    for (const auto& grandchild : child.GetChildren()) {
      CheckChild(document, child, *grandchild, found->children);
    }
  }

  void CheckRequired(const Document& document, const XML::Element& element,
                     std::span<const std::string_view> required) {
    for (const std::string_view name : required) {
      if (!element.HasAttribute(name)) {
        Add(document, &element, Tag(element) + " needs the attribute " + std::string{name});
      } else if (element.GetAttributeValue(name).empty()) {
        AddForAttribute(document, element, name,
                        std::string{name} + "=\"\" of " + Tag(element) + " needs a value");
      }
    }
  }

  // A relative path lies in the target folder, or in the folder of a variable, and may not leave
  // it; a name below a variable's folder is relative however it is written.
  void CheckPath(const Document& document, const XML::Element& element, const PathAttribute& path) {
    const std::string written = element.GetAttributeValue(path.attribute);
    if (written.empty()) return;
    const auto told = [&](const std::string& what) {
      AddForAttribute(
          document, element, path.attribute,
          std::string{path.attribute} + "=\"" + written + "\" of " + Tag(element) + " " + what);
    };
    std::string in_target = written;
    if (!path.below_folder_of.empty()) {
      // The installer reads the name only where the path is empty.
      if (!element.GetAttributeValue("path").empty()) return;
      const std::string variable =
          element.GetAttributeValue(path.below_folder_of, kTargetPathVariable);
      if (written.starts_with('/') || written.starts_with('\\')) {
        return told("is absolute, but the installer takes it below the folder of " + variable +
                    ": give it relative to that folder");
      }
      if (!ZORInsIO::StaysInside(written + "/x")) {
        return told("leads out of the folder of " + variable);
      }
      if (variable != kTargetPathVariable) return;
    } else if (written.starts_with(kTargetExpression)) {
      in_target.replace(0, kTargetExpression.size(), kStandInTarget);
    } else if (!written.starts_with('^') && !written.starts_with('/') &&
               !ZORInsIO::StaysInside(written + "/x")) {
      return told("leads out of the target folder");
    }
    if (in_target.find('^') != std::string::npos) return;
    if (const auto refusal = RefuseAsTheInstallerWould(path.use, in_target, written)) {
      told("is refused by the installer: " + *refusal);
    }
  }

  // An action that would remove or write the target, a folder above it or the installer's own
  // records fails every time it runs. What a copy brings into the installer's folders is known only
  // when it runs.
  static std::optional<std::string> RefuseAsTheInstallerWould(PathAttribute::Use use,
                                                              const std::string& path,
                                                              const std::string& written) {
    const RecordFolders records{ZORInsIO::Path{std::string{kStandInTarget}}};
    const std::string in_target = records.InTarget(path);
    switch (use) {
      case PathAttribute::Use::kRead:
        return std::nullopt;
      case PathAttribute::Use::kChanged:
        return records.RefuseChange(in_target, written);
      case PathAttribute::Use::kAdded:
        return records.RefuseAddition(in_target, written);
      case PathAttribute::Use::kCopiedInto:
        return records.RefuseCopy(std::string{kStandInSource}, in_target, written);
    }
    return std::nullopt;
  }

  void CheckMakerFiles(const XML::Element& files) {
    const auto attributes = files.attributes();
    for (const AttributeValues& allowed : kMakerFilesValues) {
      if (!IsAllowedValue(allowed, files.GetAttributeValue(allowed.attribute))) {
        files.MarkUnknownValue(allowed.attribute);
      }
    }
    for (std::size_t index = 0; index < attributes.size(); ++index) {
      CheckAttribute(files, index, Contains(kMakerFilesAttributes, attributes[index].first));
    }
    CheckRequired(features_, files, kMakerFilesRequired);
    if (files.HasAttribute("from")) CheckMakerOrigin(files, files.GetAttributeValue("from"));
    // `to` is the folder of the files below the target, which may be the target itself.
    // An absolute one would give the files names that the installer refuses.
    const std::string to = files.GetAttributeValue("to");
    if (!ZORInsIO::StaysInside(to + "/x") || to.starts_with('/') || to.starts_with('\\')) {
      AddForAttribute(features_, files, "to",
                      "to=\"" + to + "\" of " + Tag(files) + " leads out of the target folder");
    } else if (const auto refusal = RecordFolders::RefuseDelivery(
                   ZORInsIO::Path{std::string{kStandInTarget}},
                   ZORInsIO::Path{std::string{kStandInTarget} + "/" + to + "/x"})) {
      AddForAttribute(
          features_, files, "to",
          "to=\"" + to + "\" of " + Tag(files) +
              " leads into the installer's own folder, which every installation refuses");
    }
    const std::string target = files.GetAttributeValue("target", kTargetPathVariable);
    if (!IsDeclared(target)) {
      AddForAttribute(features_, files, "target",
                      "target=\"" + target + "\" of " + Tag(files) + " names the variable " +
                          target + ", which no feature declares");
    } else if (!paths_.contains(target)) {
      AddForAttribute(features_, files, "target",
                      "target=\"" + target + "\" of " + Tag(files) + " names the variable " +
                          target + ", which is no <Path>");
    }
  }

  // `from` names a file or a folder of the source, which alone goes onto the media.
  void CheckMakerOrigin(const XML::Element& files, const std::string& from) {
    const auto told = [&](const std::string& what) {
      AddForAttribute(features_, files, "from",
                      "from=\"" + from + "\" of " + Tag(files) + " " + what);
    };
    if (from.starts_with('/') || !ZORInsIO::StaysInside(from)) {
      told("leads out of the media's source " + folder_);
      return;
    }
    if (struct stat status{}; lstat((folder_ + "/" + from).c_str(), &status) != 0) {
      const int error = errno;
      told(error == ENOENT || error == ENOTDIR ? "names nothing in the media's source " + folder_
                                               : "cannot be looked at in the media's source " +
                                                     folder_ + ": " + std::strerror(error));
      return;
    }
    // A folder on the way may be a link; the tool refuses the one that `from` itself names.
    std::error_code source_error;
    std::error_code origin_error;
    const auto source = std::filesystem::canonical(folder_, source_error);
    const auto origin = std::filesystem::weakly_canonical(source / from, origin_error);
    if (source_error || origin_error || !IsBelow(origin, source)) {
      told("leads out of the media's source " + folder_ + " through a link");
    }
  }

  // The installer refuses every installation of a feature that declares a variable twice, and of
  // two features that both declare it; a variable without a name is one that nothing can read.
  void CheckDuplicatedVariables() {
    std::map<std::string, std::pair<std::string, std::size_t>, std::less<>> first;
    for (const auto& feature : features_.root->GetChildren()) {
      for (const auto& variables : feature->GetChildren()) {
        if (variables->GetName() != "Variables") continue;
        for (const auto& variable : variables->GetChildren()) {
          const std::string name = variable->GetAttributeValue("name");
          if (name.empty()) {
            if (nameless_.contains(variable->GetName())) {
              Add(features_, variable.get(),
                  Tag(*variable) + " declares a variable without a name");
            }
            continue;
          }
          const std::string owner = feature->GetAttributeValue("name");
          const std::size_t line = features_.LineOf(*variable);
          const auto [place, is_first] = first.try_emplace(name, owner, line);
          if (is_first) continue;
          // Two features that no installation includes together may each declare it.
          const bool same_feature = place->second.first == owner;
          Add(features_, variable.get(),
              Tag(*variable) + " declares the variable " + name + " again, which line " +
                  std::to_string(place->second.second) + " of feature " + place->second.first +
                  " declares: the installer refuses " +
                  (same_feature ? "every installation"
                                : "every installation that includes both features"),
              same_feature ? Severity::kError : Severity::kWarning);
        }
      }
    }
  }

  // A step shows the panel of the variable that it names.
  void CheckSteps() {
    for (const auto& steps : media_.root->GetChildren()) {
      if (steps->GetName() != kStepsTag) continue;
      for (const auto& step : steps->GetChildren()) {
        const std::string variable = step->GetTextTrim();
        if (step->GetName() != kStepTag && step->GetName() != kAnyStepTag) {
          Add(media_, step.get(),
              Tag(*step) + " in <Steps> is no <Step>, but the installer takes it for one");
        }
        if (step->GetName() == kAnyStepTag || IsDeclared(variable)) continue;
        Add(media_, step.get(),
            Tag(*step) + (variable.empty()
                              ? " names no variable"
                              : " names the variable " + variable + ", which no feature declares"));
      }
    }
  }

  // A condition on a variable that no feature declares is never true.
  void CheckCondition(const XML::Element& element, const std::string& condition) {
    std::vector<ZORInsConditionToken> tokens;
    try {
      tokens = ParseCondition(condition);
    } catch (const std::exception&) {
      return;  // The reader of the element has refused it already.
    }
    using enum ZORInsConditionToken::Kind;
    std::set<std::string> told;
    for (const ZORInsConditionToken& token : tokens) {
      if (token.kind != kVariable && token.kind != kRaw && token.kind != kFixed) continue;
      // An operator takes the blank after it; at the end, it is read as a variable's name.
      if (token.kind == kVariable && (token.text == "AND" || token.text == "OR")) {
        AddForAttribute(features_, element, kConditionAttribute,
                        std::string{kConditionAttribute} + "=\"" + condition + "\" of " +
                            Tag(element) + " has " + token.text +
                            " with no condition after it, which the installer reads as a"
                            " variable's name");
        continue;
      }
      const std::string variable = ZORInsVariable::SplitItemReference(token.text).first;
      const std::string item = ZORInsVariable::SplitItemReference(token.text).second;
      if (IsDeclared(variable)) {
        CheckConditionItem(element, condition, variable, item);
        continue;
      }
      if (!told.insert(variable).second) continue;
      AddForAttribute(features_, element, kConditionAttribute,
                      std::string{kConditionAttribute} + "=\"" + condition + "\" of " +
                          Tag(element) + " reads the variable " + variable +
                          ", which no feature declares");
    }
  }

  // A condition on an item that its group does not hold is never true; items that a feature or
  // an action adds to the group are known only when the installer runs.
  void CheckConditionItem(const XML::Element& element, const std::string& condition,
                          const std::string& variable, const std::string& item) {
    const auto group = groups_.find(variable);
    if (item.empty() || group == groups_.end() || IsAddedTo(*features_.root, variable) ||
        group->second->HasItem(item)) {
      return;
    }
    AddForAttribute(features_, element, kConditionAttribute,
                    std::string{kConditionAttribute} + "=\"" + condition + "\" of " + Tag(element) +
                        " reads the item " + item + " of " + variable +
                        ", which the group does not hold, so it is never true");
  }

  static bool IsAddedTo(const XML::Element& element, const std::string& group) {
    if ((element.GetName() == "AddInGroup" && element.GetAttributeValue("name") == group) ||
        element.GetAttributeValue("group") == group) {
      return true;
    }
    return std::ranges::any_of(element.GetChildren(),
                               [&](const auto& child) { return IsAddedTo(*child, group); });
  }

  bool IsDeclared(const std::string& variable) const {
    return declared_.contains(variable) || Contains(kEngineVariables, variable);
  }

  // Every ^e(NAME) and its kin in every value of meta.TOCxml, and every variable of a condition.
  void CheckVariableNames(const XML::Element& element) {
    for (const auto& [name, value] : element.attributes()) {
      if (name == kConditionAttribute) CheckCondition(element, value);
      std::vector<std::string> names;
      try {
        names = ZORInsStringExpander::FindVariableNames(value);
      } catch (const std::exception& error) {
        AddForAttribute(features_, element, name,
                        name + "=\"" + value + "\" of " + Tag(element) +
                            " cannot be expanded: " + error.what());
        continue;
      }
      for (const std::string& variable : names) {
        if (IsDeclared(variable)) continue;
        AddForAttribute(features_, element, name,
                        name + "=\"" + value + "\" of " + Tag(element) + " reads the variable " +
                            variable + ", which no feature declares");
      }
      for (const std::string& fact : ZORInsStringExpander::FindProductInfoNames(value)) {
        if (description_.HasProductInfo(fact)) continue;
        AddForAttribute(features_, element, name,
                        name + "=\"" + value + "\" of " + Tag(element) + " reads ^m(" + fact +
                            "), which <ProductInfos> of media.xml does not give");
      }
    }
    for (const auto& child : element.GetChildren()) CheckVariableNames(*child);
  }

  std::string folder_;
  Document media_;
  Document features_;
  bool is_source_;
  ZORInsMedia description_;
  std::set<std::string, std::less<>> declared_;
  std::set<std::string, std::less<>> paths_;
  std::set<std::string, std::less<>> nameless_;  // The tags of variables declared without a name.
  std::map<std::string, std::shared_ptr<const ZORInsVariableBaseGroup>, std::less<>> groups_;
  std::map<const XML::Element*, const ZORInsAction*> actions_;
  std::set<std::string, std::less<>> file_actions_;  // The features that have a FileAction.
  std::vector<MediaFinding> findings_;
};

}  // namespace

std::vector<MediaFinding> CheckMediaSource(const std::string& folder, bool is_source) {
  XML::Element::RecordReading();
  std::vector<MediaFinding> syntax_errors;
  const auto read = [&](const char* name) {
    try {
      return Read(folder, name);
    } catch (const SyntaxError& error) {
      syntax_errors.push_back(error.finding);
      return Document{};
    }
  };
  Document media = read(kMediaXMLFile);
  Document features = read(kMetaTOCFile);
  if (!syntax_errors.empty()) return syntax_errors;
  return Check{folder, std::move(media), std::move(features), is_source}.Run();
}
