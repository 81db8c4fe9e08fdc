#include "engine/media/description/source_check.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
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
#include "engine/actions/return_code_rule.h"
#include "engine/core/error_queue.h"
#include "engine/core/exception.h"
#include "engine/core/passwords.h"
#include "engine/core/process/output_rules.h"
#include "engine/core/xml_access.h"
#include "engine/media/description/archive_check.h"
#include "engine/media/description/feature.h"
#include "engine/media/description/media.h"
#include "engine/media/description/message_texts.h"
#include "engine/media/layout.h"
#include "engine/variables/base_group.h"
#include "engine/variables/expressions/expander.h"
#include "engine/variables/types/simple.h"
#include "engine/variables/variable.h"
#include "engine/vocabulary/condition_parser.h"
#include "engine/vocabulary/feature_name.h"
#include "engine/vocabulary/reserved_names.h"
#include "engine/vocabulary/setting.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/path.h"
#include "setupbase/io/resolution.h"
#include "setupbase/xml/parser.h"

namespace {

using Severity = MediaFinding::Severity;

constexpr std::string_view kConditionAttribute = "condition";
constexpr std::string_view kStepsTag = "Steps";
constexpr std::string_view kStepTag = "Step";
constexpr std::string_view kAnyStepTag = "Any";
constexpr std::string_view kLevelAttribute = "spLevel";
constexpr std::string_view kComponentSettingTag = "SetComponent";
constexpr std::string_view kGroupAdditionTag = "AddInGroup";
constexpr std::string_view kPanelTag = "Panel";
constexpr std::string_view kVariablesTag = "Variables";
constexpr std::string_view kMsgParamTag = "MsgParam";
constexpr std::string_view kPrerequisiteTag = "PrerequisiteEither";
constexpr std::string_view kFeatureTag = "Feature";
// The tags that a media gives the items of a group that takes every child for one.
constexpr std::string_view kItemTags[] = {"Item", "RadioButton"};

// What scripts/make-media reads of a FileAction's `Files` children in a media's source.
constexpr std::string_view kMakerFilesTag = "Files";
constexpr std::string_view kMakerFilesAttributes[] = {"from", "to", "target", "bundle",
                                                      "doNotCheck"};
constexpr std::string_view kMakerFilesRequired[] = {"from"};
constexpr AttributeValues kMakerFilesValues[] = {{"bundle", kFlagWords},
                                                 {"doNotCheck", kFlagWords}};

constexpr std::string_view kVolumeAttribute = "volume";
constexpr std::string_view kVolumesAttribute = "volumes";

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

  // The line of the attribute in the element's start tag, or the element's own; `occurrence`
  // counts from 0 the earlier times that the tag gives it.
  std::size_t LineOf(const XML::Element& element, std::string_view attribute,
                     std::size_t occurrence = 0) const {
    const std::size_t start = std::min(element.GetOffset(), text.size());
    const std::size_t tag_end = std::min(text.find('>', start), text.size());
    for (std::size_t at = text.find(attribute, start); at < tag_end;
         at = text.find(attribute, at + 1)) {
      const std::size_t after = text.find_first_not_of(" \t\r\n", at + attribute.size());
      if (XML::IsWhitespace(text[at - 1]) && after < tag_end && text[after] == '=' &&
          occurrence-- == 0) {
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

// The offset of the first byte of `text` that is no part of well-formed UTF-8, or npos. Overlong
// forms, surrogates and code points above U+10FFFF are none.
std::size_t FindNonUTF8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || at + length > text.size()) return at;
    for (std::size_t next = 1; next < length; ++next) {
      if ((static_cast<unsigned char>(text[at + next]) & 0xC0) != 0x80) return at;
    }
    const auto second = static_cast<unsigned char>(length > 1 ? text[at + 1] : 0);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
      return at;
    }
    at += length;
  }
  return std::string_view::npos;
}

Document Read(const std::string& folder, const char* name) {
  Document document{name, {}, nullptr};
  const std::string path = folder + "/" + name;
  const auto fail = [&path](const char* what, int error) {
    return std::runtime_error{std::string{what} + path + ": " + std::strerror(error)};
  };
  // Run as root, a link of another user's, or one in a folder that she may write, is not followed:
  // it could lead to a file that only root may read. A device or a pipe is no description, and
  // one such as /dev/zero would never end.
  const ZORInsIO::FileDescriptor file =
      ZORInsIO::OpenToRead(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  struct stat status;
  if (!file || fstat(file.Get(), &status) != 0) throw fail("cannot open ", errno);
  if (!S_ISREG(status.st_mode)) throw std::runtime_error{"cannot read " + path + ": no file"};
  std::optional<std::string> content = file.ReadToEnd();
  if (!content) throw fail("cannot read ", errno);
  document.text = std::move(*content);
  // The installer shows and stores the descriptions' texts as UTF-8.
  if (const std::size_t bad = FindNonUTF8(document.text); bad != std::string_view::npos) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(document.text[bad]));
    throw SyntaxError{{name, document.LineAt(bad),
                       "the byte " + std::string{byte} + " at offset " + std::to_string(bad) +
                           " is no UTF-8 text, which a description must be"}};
  }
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
    // media.xml is read whole before meta.TOCxml, so a refusal of the features or of the whole
    // leaves what media.xml holds to tell.
    const bool read = ReadDescriptions();
    if (media_read_) {
      WalkMedia();
      CheckSingleElements();
    }
    if (read) {
      CheckFeatures();
      CheckGroupItems(*features_.root);
      MarkSettingValues(*features_.root);
      Walk(features_, *features_.root);
      CheckVariableNames(*features_.root);
      CheckDuplicatedVariables();
      CheckActionIds();
      CheckSteps();
      CheckComponentSettings(*features_.root);
      CheckPrerequisites();
      if (!is_source_) CheckArchives();
    }
    std::ranges::stable_sort(findings_, {}, [](const MediaFinding& finding) {
      return std::pair{finding.file != kMediaXMLFile, finding.line};
    });
    return std::move(findings_);
  }

 private:
  // media.xml's elements and attributes.
  void WalkMedia() {
    MarkInstallationTypeCalls(*media_.root);
    MarkInstallationTypeCalls(*features_.root);
    Walk(media_, *media_.root);
  }

  // Each of these stands once in media.xml; the installer reads a second as told.
  void CheckSingleElements() {
    constexpr std::pair<std::string_view, std::string_view> kSingleTags[] = {
        {"ProductInfos", "the installer takes its facts only where the first does not give them"},
        {"InstallationType", "the installer reads it, and nothing of the first"}};
    std::map<std::string, std::size_t, std::less<>> first;
    for (const auto& child : media_.root->GetChildren()) {
      const auto single = std::ranges::find(kSingleTags, child->GetName(),
                                            &std::pair<std::string_view, std::string_view>::first);
      if (single == std::end(kSingleTags)) continue;
      const auto [place, is_first] = first.try_emplace(child->GetName(), media_.LineOf(*child));
      if (is_first) continue;
      Add(media_, child.get(),
          Tag(*child) + " is a second one, beside that of line " + std::to_string(place->second) +
              ", and " + std::string{single->second} + ": give media.xml one");
    }
  }

  // The installer keeps the first feature of a name, and installs what the root feature includes;
  // an include of a feature that it lacks fails the installation that reaches it.
  void CheckFeatures() {
    std::map<std::string, std::size_t, std::less<>> first;
    std::set<std::string, std::less<>> included{description_.GetRootFeature()};
    for (const auto& feature : features_.root->GetChildren()) {
      const std::string name = feature->GetAttributeValue("name");
      const auto [place, is_first] = first.try_emplace(name, features_.LineOf(*feature));
      if (!is_first) {
        Add(features_, feature.get(),
            Tag(*feature) + " " + name + " is given again, which line " +
                std::to_string(place->second) + " gives: the installer reads only the first");
      }
      for (const auto& include : feature->GetChildren()) {
        if (include->GetName() != "IncludeFeature" && include->GetName() != "I") continue;
        const std::string included_name = include->GetAttributeValue("name");
        included.insert(included_name);
        const std::string condition = include->GetAttributeValue(kConditionAttribute);
        if (description_.FindFeature(included_name) ||
            (!condition.empty() && !IsFixedTrue(condition))) {
          continue;
        }
        AddForAttribute(features_, *include, "name",
                        "name=\"" + included_name + "\" of " + Tag(*include) +
                            " names the feature " + included_name +
                            ", which meta.TOCxml does not have: every installation that reaches " +
                            name + " fails");
      }
    }
    for (const auto& feature : features_.root->GetChildren()) {
      const std::string name = feature->GetAttributeValue("name");
      if (included.contains(name) || first[name] != features_.LineOf(*feature)) continue;
      Add(features_, feature.get(),
          Tag(*feature) + " " + name + " is included by no feature, so no installation installs it",
          Severity::kWarning);
    }
  }

  // Whether `condition` is a Boolean that the features of every installation fix at true, with no
  // condition, and nowhere at another value.
  bool IsFixedTrue(const std::string& condition) const {
    const std::size_t start = condition.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return false;
    const std::string name =
        condition.substr(start, condition.find_last_not_of(" \t\r\n") + 1 - start);
    const auto variable = variables_.find(name);
    if (variable == variables_.end() ||
        variable->second->GetType() != ZORInsVariable::Type::Boolean) {
      return false;
    }
    std::vector<std::string> fixed;
    const std::set<std::string, std::less<>> always = AlwaysIncludedFeatures();
    for (const auto& feature : features_.root->GetChildren()) {
      if (!always.contains(feature->GetAttributeValue("name"))) continue;
      if (!CollectFixedValues(*feature, name, fixed)) return false;
    }
    return !fixed.empty() &&
           std::ranges::all_of(fixed, [](const std::string& value) { return value == "true"; });
  }

  // The values at which the declarations and settings in `element` fix `name`; false where one
  // of them has a condition.
  static bool CollectFixedValues(const XML::Element& element, const std::string& name,
                                 std::vector<std::string>& fixed) {
    for (const auto& child : element.GetChildren()) {
      const std::string& tag = child->GetName();
      if (tag == kVariablesTag || tag == kPanelTag) {
        if (!CollectFixedValues(*child, name, fixed)) return false;
        continue;
      }
      if (element.GetName() != kVariablesTag && element.GetName() != kPanelTag) continue;
      if (tag == kGroupAdditionTag || child->GetAttributeValue("name") != name) continue;
      if (!child->GetAttributeValue(kConditionAttribute).empty()) return false;
      if (GetFlagAttribute(*child, "fixed")) fixed.push_back(child->GetAttributeValue("value"));
    }
    return true;
  }

  // ^it(NAME) reads the attribute NAME of <InstallationType>.
  void MarkInstallationTypeCalls(const XML::Element& element) {
    const XML::Element* type = FindPlace(*media_.root, {kMediaXMLFile, "InstallationType"});
    if (!type) return;
    for (const auto& [name, value] : element.attributes()) {
      try {
        for (const std::string& attribute : ZORInsStringExpander::FindInstallationTypeNames(value))
          type->GetAttributeValue(attribute);
      } catch (const std::exception&) {
        // The check of the value names it.
      }
    }
    for (const auto& child : element.GetChildren()) MarkInstallationTypeCalls(*child);
  }

  void Add(const Document& document, const XML::Element* element, std::string text,
           Severity severity = Severity::kError) {
    findings_.push_back(
        {document.name, element ? document.LineOf(*element) : 0, std::move(text), severity});
  }

  void AddForAttribute(const Document& document, const XML::Element& element,
                       std::string_view attribute, std::string text,
                       Severity severity = Severity::kError, std::size_t occurrence = 0) {
    findings_.push_back({document.name, document.LineOf(element, attribute, occurrence),
                         std::move(text), severity});
  }

  // A refusal of `element` or of something in it: at the attribute that the reader marked as not
  // understood and that the refusal names, or at the element.
  void AddRefusal(const Document& document, const XML::Element& element, std::string text) {
    if (const auto marked = FindMarkedAttribute(element, text)) {
      refused_.insert(*marked);
      AddForAttribute(document, *marked->first, marked->second, std::move(text));
    } else {
      Add(document, &element, std::move(text));
    }
  }

  static std::optional<std::pair<const XML::Element*, std::string>> FindMarkedAttribute(
      const XML::Element& element, std::string_view text) {
    const auto attributes = element.attributes();
    for (std::size_t index = 0; index < attributes.size(); ++index) {
      const std::string& name = attributes[index].first;
      if (element.IsValueUnknown(index) && NamesWord(text, name)) {
        return std::pair{&element, name};
      }
    }
    for (const auto& child : element.GetChildren()) {
      if (auto found = FindMarkedAttribute(*child, text)) return found;
    }
    return std::nullopt;
  }

  // Whether `text` holds `word` as a whole word.
  static bool NamesWord(std::string_view text, std::string_view word) {
    const auto is_part = [](char letter) {
      return std::isalnum(static_cast<unsigned char>(letter));
    };
    for (std::size_t at = text.find(word); at != std::string_view::npos;
         at = text.find(word, at + 1)) {
      const std::size_t end = at + word.size();
      if ((at == 0 || !is_part(text[at - 1])) && (end == text.size() || !is_part(text[end]))) {
        return true;
      }
    }
    return false;
  }

  // A media without its level may have it under a name that is nearly right: <ProductInfo>, which
  // the walk of media.xml names, or an attribute such as spLvl, which is a product fact like any.
  void NameLevelLookalikes() {
    const XML::Element* infos = FindPlace(*media_.root, {kMediaXMLFile, "ProductInfos"});
    if (!infos || infos->HasAttribute(kLevelAttribute)) return;
    for (const auto& [name, value] : infos->attributes()) {
      // gaLevel, a fact that the installer reads as well, is as near.
      if (name == "gaLevel" || !IsNearly(name, kLevelAttribute)) continue;
      AddForAttribute(media_, *infos, name,
                      "the attribute " + name +
                          " of <ProductInfos> is no level: the installer reads the level from " +
                          std::string{kLevelAttribute});
    }
  }

  // Whether `word` is `meant` with at most two letters wrong, missing or added, in any case.
  static bool IsNearly(std::string_view word, std::string_view meant) {
    std::vector<std::size_t> row(meant.size() + 1);
    for (std::size_t column = 0; column < row.size(); ++column) row[column] = column;
    for (std::size_t line = 1; line <= word.size(); ++line) {
      std::size_t diagonal = row[0];
      row[0] = line;
      for (std::size_t column = 1; column < row.size(); ++column) {
        const std::size_t above = row[column];
        const bool same = std::tolower(static_cast<unsigned char>(word[line - 1])) ==
                          std::tolower(static_cast<unsigned char>(meant[column - 1]));
        row[column] = std::min({above + 1, row[column - 1] + 1, diagonal + (same ? 0 : 1)});
        diagonal = above;
      }
    }
    return row.back() <= 2;
  }

  void AddAtPlace(const ZORInsMedia::Place& place, std::string text,
                  Severity severity = Severity::kError) {
    const Document* document = place.file == media_.name      ? &media_
                               : place.file == features_.name ? &features_
                                                              : nullptr;
    if (!document) {
      findings_.push_back({place.file, 0, std::move(text)});
      return;
    }
    const XML::Element* element = FindPlace(*document->root, place);
    // The attribute missing, its element is the place.
    if (!element && !place.attribute.empty()) {
      element = FindPlace(*document->root, {place.file, place.tag});
    }
    if (!element) element = document->root.get();
    if (element->HasAttribute(place.attribute)) refused_.emplace(element, place.attribute);
    findings_.push_back({document->name,
                         place.attribute.empty() ? document->LineOf(*element)
                                                 : document->LineOf(*element, place.attribute),
                         std::move(text), severity});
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

  void CheckArchives() {
    std::map<std::string, std::string, std::less<>> features_by_id;
    for (const auto& [name, feature] : description_.GetFeatureTable()) {
      if (!feature.GetFeatureId().empty()) features_by_id.emplace(feature.GetFeatureId(), name);
    }
    for (MediaFinding& finding : CheckMediaArchives(folder_, VolumeCount(), features_by_id)) {
      findings_.push_back(std::move(finding));
    }
  }

  void UseFileList() {
    try {
      description_.SetMediaDB((std::filesystem::path{folder_} / kMediaDBFile).string());
    } catch (const ZORInsError::Exception&) {
    }
  }

  // Whether both descriptions were read whole.
  bool ReadDescriptions() {
    XML::Element& root = *media_.root;
    if (is_source_ && !root.HasAttribute("volumes")) root.SetAttribute("volumes", "1");
    try {
      description_.ReadMediaRoot(root, kMediaXMLFile);
    } catch (const std::exception& error) {
      AddRefusal(media_, root, "the installer refuses the media: " + Explain(error));
      return false;
    }
    media_read_ = true;
    if (description_.IsPinPointLevel()) {
      AddAtPlace({kMediaXMLFile, "ProductInfos", "spLevel"},
                 "the level " + description_.GetLevelText() +
                     " is a pin-point level, as its third number is not 0: it installs and "
                     "upgrades, but cannot be committed",
                 Severity::kWarning);
    }
    bool every_feature_read = true;
    for (const auto& element : features_.root->GetChildren()) {
      try {
        ZORInsFeature{*element, description_};
      } catch (const ZORInsElementRefusal& refusal) {
        // Where the slip is.
        every_feature_read = false;
        AddRefusal(features_, refusal.GetElement(),
                   "the installer refuses the feature: " + Explain(refusal));
      } catch (const std::exception& error) {
        every_feature_read = false;
        AddRefusal(features_, *element, "the installer refuses the feature: " + Explain(error));
      }
    }
    if (!every_feature_read) return false;
    try {
      description_.ReadFeaturesRoot(*features_.root);
      // A finished media's file list must give its features the ids of meta.TOCxml; a missing one
      // is named with the rest of the list's findings.
      if (!is_source_) UseFileList();
      description_.CheckDescription();
    } catch (const ZORInsMedia::Flaw& flaw) {
      AddAtPlace(flaw.GetPlace(), "the installer refuses the media: " + Explain(flaw));
      NameLevelLookalikes();
      return false;
    } catch (const std::exception& error) {
      // Such as a root that is no <Features>.
      Add(features_, features_.root.get(), "the installer refuses the media: " + Explain(error));
      return false;
    }
    for (const auto& [name, feature] : description_.GetFeatureTable()) {
      for (const auto& variable : feature.GetVariableNodes()) {
        declared_.insert(variable->GetName());
        variables_.try_emplace(variable->GetName(), variable);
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
    if (refused_.contains({&element, name})) return;  // Named as the reason of a refusal.
    const auto earlier = element.attributes().first(index);
    if (const auto times = std::ranges::count(earlier, name, &XML::Element::Attribute::first);
        times != 0) {
      // At the second, which is the one to remove.
      AddForAttribute(document, element, name,
                      "the attribute " + name + " of " + Tag(element) +
                          " is given twice, and the installer reads only the first",
                      Severity::kError, static_cast<std::size_t>(times));
    } else if (!read) {
      AddForAttribute(
          document, element, name,
          "the attribute " + name + " of " + Tag(element) + " is not read by the installer");
    } else if (element.IsValueUnknown(index)) {
      const std::string_view reason = element.GetUnknownValueReason(index);
      const bool secret =
          name == "value" &&
          (secrets_.contains(&element) ||
           element.GetName() == ZORInsVariable::TypeToString(ZORInsVariable::Type::Password));
      AddForAttribute(document, element, name,
                      name + "=\"" + (secret ? kHiddenPassword : value) + "\" of " + Tag(element) +
                          " is no value that the installer knows" +
                          (reason.empty() ? "" : ": " + std::string{reason}));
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
    // These run in a reconfiguration only: without its phase, never.
    if ((action_class.type == ActionType::kReconfigVariable ||
         action_class.type == ActionType::kDoNotReconfigVariable) &&
        !element.HasAttribute("whenReconfig")) {
      Add(document, &element,
          Tag(element) + " needs the attribute whenReconfig, as it runs in a reconfiguration only");
    }
    NameAnswerLookalikes(document, element, action);
    if (!action_class.required_child.empty() &&
        std::ranges::none_of(element.GetChildren(), [&](const auto& child) {
          return child->GetName() == action_class.required_child;
        })) {
      Add(document, &element,
          Tag(element) + " needs a <" + std::string{action_class.required_child} + "> child");
    }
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
      if (variable.empty()) continue;
      const auto told = [&](const char* what) {
        AddForAttribute(document, element, attribute,
                        std::string{attribute} + "=\"" + variable + "\" of " + Tag(element) +
                            " names the variable " + variable + ", which " + what);
      };
      if (!IsDeclared(variable)) {
        told("no feature declares");
      } else if (Contains(action_class.groups, attribute) && !groups_.contains(variable) &&
                 !Contains(kEngineVariables, variable)) {
        told("is no group");
      }
    }
    CheckNamedPath(document, element, action_class);
    CheckVolume(document, element, action_class);
    // A PopupAction's ReturnCode is its question, and no rule.
    if (action_class.required_child != kReturnCodeChild.tag) CheckReturnCodes(document, element);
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

  // An answer that names no word that the installer knows offers none, as a media may mean; one
  // that is nearly notAnError is likely a slip, which fails the run where the error was meant to
  // pass.
  void NameAnswerLookalikes(const Document& document, const XML::Element& element,
                            const ZORInsAction& action) {
    constexpr std::string_view kNoError = "notAnError";
    for (const auto& [name, value] : element.attributes()) {
      if (!name.starts_with("act") || !action.ReadsAttribute(name) || value == kNoError ||
          !IsNearly(value, kNoError)) {
        continue;
      }
      if (const auto answers = ZORInsAction::ParseAnswers(value); !answers || !answers->IsEmpty()) {
        continue;
      }
      AddForAttribute(document, element, name,
                      name + "=\"" + value + "\" of " + Tag(element) +
                          " offers no answer, as the installer knows no word of it: is \"" +
                          std::string{kNoError} + "\" meant?",
                      Severity::kWarning);
    }
  }

  // A folder action takes its path from `path`, or from `name` below the folder of a variable: with
  // neither, and the target's folder for the variable, it names nothing and fails every run.
  void CheckNamedPath(const Document& document, const XML::Element& element,
                      const ActionClass& action_class) {
    const auto below = std::ranges::find_if(action_class.paths, [](const PathAttribute& path) {
      return !path.below_folder_of.empty();
    });
    if (below == action_class.paths.end()) return;
    const bool named = std::ranges::any_of(action_class.paths, [&](const PathAttribute& path) {
      return !element.GetAttributeValue(path.attribute).empty();
    });
    if (named || element.GetAttributeValue(below->below_folder_of, kTargetPathVariable) !=
                     kTargetPathVariable) {
      return;
    }
    // Such a run fails with the first error that the class names, which the media may take for
    // none.
    if (!action_class.error_keys.empty()) {
      const std::string key = "act" + std::string{action_class.error_keys.front().name};
      const std::string answers = element.GetAttributeValue(key);
      if ((answers.empty() ? element.GetAttributeValue("actError") : answers) == "notAnError") {
        return;
      }
    }
    Add(document, &element,
        Tag(element) + " names no path, so it fails every run: give it " +
            std::string{action_class.paths.front().attribute} + ", or " +
            std::string{below->attribute} + " below the folder of " +
            std::string{below->below_folder_of} + " (" + std::string{kTargetPathVariable} +
            " without it)");
  }

  // The volumes of the media, as media.xml gives them; of a source, as many as its FileActions
  // name, which make-media makes.
  std::size_t VolumeCount() const {
    if (!is_source_) {
      return static_cast<std::size_t>(GetIntAttribute(*media_.root, kVolumesAttribute, 1));
    }
    std::size_t count = 1;
    for (const auto& [element, action] : actions_) {
      if (action->GetClass().type != ActionType::kFile) continue;
      const std::string volume = element->GetAttributeValue(kVolumeAttribute);
      std::size_t number = 0;
      const auto [end, error] =
          std::from_chars(volume.data(), volume.data() + volume.size(), number);
      if (error == std::errc{} && end == volume.data() + volume.size()) {
        count = std::max(count, number);
      }
    }
    return count;
  }

  void CheckVolume(const Document& document, const XML::Element& element,
                   const ActionClass& action_class) {
    if (!Contains(action_class.attributes, kVolumeAttribute)) return;
    const std::string volume = element.GetAttributeValue(kVolumeAttribute);
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(volume.data(), volume.data() + volume.size(), number);
    // A word that is no number is named as such.
    if (error != std::errc{} || end != volume.data() + volume.size()) return;
    if (const std::size_t count = VolumeCount(); number > count) {
      AddForAttribute(document, element, kVolumeAttribute,
                      std::string{kVolumeAttribute} + "=\"" + volume + "\" of " + Tag(element) +
                          " names a volume that the media does not have: it has " +
                          std::to_string(count));
    }
  }

  // The first rule whose conditions all hold decides, and one that lets a run pass may come first:
  // an error's rule without a condition before any of those fails every run.
  void CheckReturnCodes(const Document& document, const XML::Element& action) {
    constexpr std::string_view kConditions[] = {"eq", "neq", "sup", "inf", "stdout", "stderr"};
    // With it, the exit code sets the variable, and no rule is judged.
    if (!action.GetAttributeValue("varBool").empty()) return;
    for (const auto& rule : action.GetChildren()) {
      if (rule->GetName() != kReturnCodeChild.tag) continue;
      if (ZORInsProcessOutputRules::GetSeverity(*rule) != ::Severity::kError) return;
      if (std::ranges::any_of(kConditions, [&](std::string_view condition) {
            return !rule->GetAttributeValue(condition).empty();
          })) {
        continue;
      }
      Add(document, rule.get(),
          Tag(*rule) +
              " holds for every exit, as it has no condition (eq, neq, sup, inf, "
              "stdout or stderr), and its type is an error's, so " +
              Tag(action) + " fails every run");
      return;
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
    // An empty one is named once, as a value that is needed.
    if (const std::string from = files.GetAttributeValue("from"); !from.empty()) {
      CheckMakerOrigin(files, from);
    }
    CheckMakerFolder(files);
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

  // `to` is the folder of the files below the target, which may be the target itself. The names
  // of the files that the media lists are clean: an absolute one, or one with "..", is refused.
  void CheckMakerFolder(const XML::Element& files) {
    const std::string to = files.GetAttributeValue("to");
    const auto told = [&](const std::string& what) {
      AddForAttribute(features_, files, "to", "to=\"" + to + "\" of " + Tag(files) + " " + what);
    };
    if (to.starts_with('/') || to.starts_with('\\')) {
      told("leads out of the target folder: it is absolute, where it is a folder below the target");
      return;
    }
    // Where it leads, read as the installer reads a name: a backslash parts folders as well.
    std::string folder;
    bool climbs = false;
    for (std::size_t start = 0; start <= to.size();) {
      const std::size_t end = std::min(to.find_first_of("/\\", start), to.size());
      const std::string component = to.substr(start, end - start);
      start = end + 1;
      if (component.empty() || component == ".") continue;
      if (component != "..") {
        folder += (folder.empty() ? "" : "/") + component;
      } else if (folder.empty()) {
        told("leads out of the target folder");
        return;
      } else {
        const std::size_t slash = folder.rfind('/');
        folder.erase(slash == std::string::npos ? 0 : slash);
        climbs = true;
      }
    }
    if (RecordFolders::RefuseDelivery(
            ZORInsIO::Path{std::string{kStandInTarget}},
            ZORInsIO::Path{std::string{kStandInTarget} + "/" + folder + "/x"})) {
      told("leads into the installer's own folder (" + folder +
           "), which every installation refuses");
    } else if (climbs) {
      told("holds \"..\", which the installer refuses in the names of files: write to=\"" + folder +
           "\"");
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

  // The records, the conditions on what ran and the presets know an action of a feature by its id.
  void CheckActionIds() {
    for (const auto& [name, feature] : description_.GetFeatureTable()) {
      std::map<std::string, std::size_t, std::less<>> first;
      for (const auto& action : feature.GetActions()) {
        const XML::Element& element = action->GetElement();
        if (action->GetId().empty()) continue;
        const auto [place, is_first] =
            first.try_emplace(action->GetId(), features_.LineOf(element));
        if (is_first) continue;
        AddForAttribute(features_, element, "id",
                        "id=\"" + action->GetId() + "\" of " + Tag(element) +
                            " is given again, which line " + std::to_string(place->second) +
                            " gives in feature " + name +
                            ": the installer would take the two for one action in what later runs"
                            " find done and in a preset of the id");
      }
    }
  }

  // The name that the installer gives the variable that `declaration` declares.
  static std::string DeclaredName(const XML::Element& declaration) {
    using Type = ZORInsVariable::Type;
    const std::string& tag = declaration.GetName();
    if (tag == ZORInsVariable::TypeToString(Type::SelectProduct)) return kSelectProductVariable;
    if (tag == ZORInsVariable::TypeToString(Type::Java)) {
      return declaration.GetAttributeValue("type") == "JRE" ? kJreVariable : kJdkVariable;
    }
    return declaration.GetAttributeValue("name");
  }

  // The features that every installation takes part in: the root feature, and what it includes
  // without a condition, where neither has one of its own.
  std::set<std::string, std::less<>> AlwaysIncludedFeatures() const {
    // The installer keeps the first feature of a name.
    std::map<std::string, std::shared_ptr<XML::Element>, std::less<>> features;
    for (const auto& feature : features_.root->GetChildren()) {
      features.try_emplace(feature->GetAttributeValue("name"), feature);
    }
    std::set<std::string, std::less<>> always;
    std::vector<std::string> next{description_.GetRootFeature()};
    while (!next.empty()) {
      const std::string name = std::move(next.back());
      next.pop_back();
      const auto feature = features.find(name);
      if (feature == features.end() ||
          !feature->second->GetAttributeValue(kConditionAttribute).empty() ||
          !always.insert(name).second) {
        continue;
      }
      for (const auto& include : feature->second->GetChildren()) {
        if ((include->GetName() == "IncludeFeature" || include->GetName() == "I") &&
            include->GetAttributeValue(kConditionAttribute).empty()) {
          next.push_back(include->GetAttributeValue("name"));
        }
      }
    }
    return always;
  }

  // The installer refuses every installation of a feature that declares a variable twice, and of
  // two features that both declare it; a variable without a name is one that nothing can read.
  void CheckDuplicatedVariables() {
    const std::set<std::string, std::less<>> always = AlwaysIncludedFeatures();
    std::map<std::string, std::pair<std::string, std::size_t>, std::less<>> first;
    for (const auto& feature : features_.root->GetChildren()) {
      for (const auto& variables : feature->GetChildren()) {
        if (variables->GetName() != kVariablesTag) continue;
        for (const XML::Element* variable : DeclarationsIn(*variables)) {
          const std::string name = DeclaredName(*variable);
          if (name.empty()) {
            if (nameless_.contains(variable->GetName())) {
              Add(features_, variable, Tag(*variable) + " declares a variable without a name");
            }
            continue;
          }
          const std::string owner = feature->GetAttributeValue("name");
          const std::size_t line = features_.LineOf(*variable);
          // The installer keeps a variable under its feature's prefix and its name.
          const auto [place, is_first] =
              first.try_emplace(ZORInsFeatureNamePrefix(owner) + name, owner, line);
          if (is_first) continue;
          // Two features that no installation includes together may each declare it.
          const bool every_installation =
              place->second.first == owner ||
              (always.contains(place->second.first) && always.contains(owner));
          Add(features_, variable,
              Tag(*variable) + " declares the variable " + name + " again, which line " +
                  std::to_string(place->second.second) + " of feature " + place->second.first +
                  " declares: the installer refuses " +
                  (every_installation ? "every installation"
                                      : "every installation that includes both features"),
              every_installation ? Severity::kError : Severity::kWarning);
        }
      }
    }
  }

  // A setting's value that the variable that it sets would refuse, as its declaration's: the value
  // of a fixed one is never checked when the installer runs. The walk names the marked value.
  void MarkSettingValues(const XML::Element& element) {
    const bool declares = element.GetName() == kVariablesTag || element.GetName() == kPanelTag;
    for (const auto& child : element.GetChildren()) {
      const std::string& tag = child->GetName();
      if (!declares || tag == kPanelTag) {
        MarkSettingValues(*child);
      } else if (tag != kGroupAdditionTag && !IsVariableTag(tag)) {
        MarkSettingValue(*child);
      }
    }
  }

  void MarkSettingValue(const XML::Element& element) {
    std::optional<ZORInsVariableSetting> setting;
    try {
      setting = ZORInsVariableSetting::ReadSetElement(element, {});
    } catch (const std::exception&) {
      return;  // The reader of the feature has refused it already.
    }
    const auto variable = variables_.find(setting->GetName());
    if (setting->HasItem() || !setting->HasValue() || variable == variables_.end()) return;
    const ZORInsVariable& set = *variable->second;
    const std::string& value = setting->GetValue();
    const bool fixed = setting->IsFixed();
    std::optional<std::string> fault;
    if (const auto* port = dynamic_cast<const ZORInsVariablePort*>(&set)) {
      fault = port->RefuseValue(value, fixed);
    } else if (const auto* email = dynamic_cast<const ZORInsVariableEmail*>(&set)) {
      fault = email->RefuseValue(value, fixed);
    } else if (const auto* path = dynamic_cast<const ZORInsVariablePath*>(&set)) {
      fault = path->RefuseValue(value, fixed);
    } else if (const auto* text = dynamic_cast<const ZORInsVariableText*>(&set)) {
      fault = text->RefuseValue(value, fixed);
    } else if (const auto* number = dynamic_cast<const ZORInsVariableNumeric*>(&set)) {
      fault = number->RefuseValue(value, fixed);
    } else if (const auto* password = dynamic_cast<const ZORInsVariablePassword*>(&set)) {
      secrets_.insert(&element);
      fault = password->RefuseValue(value, fixed);
    }
    if (!fault) return;
    const std::string refused = "the " + ZORInsVariable::TypeToString(set.GetType()) + " " +
                                set.GetName() + " refuses it: ";
    if (element.HasAttribute("value")) {
      element.MarkUnknownValue("value", refused + *fault);
    } else {
      Add(features_, &element,
          Tag(element) + " fixes " + set.GetName() + " at the empty value, and " + refused +
              *fault);
    }
  }

  // The items that a group declares, and those that an AddInGroup adds to it. RadioButtons and
  // SelectProduct take every child but a MsgParam for an item, and so does an AddInGroup, whose
  // items the group reads when an installation adds them: the check has the group read them now.
  void CheckGroupItems(const XML::Element& element) {
    const bool declares = element.GetName() == kVariablesTag || element.GetName() == kPanelTag;
    for (const auto& child : element.GetChildren()) {
      const std::string& tag = child->GetName();
      if (declares && tag == kGroupAdditionTag) {
        ReadGroupAddition(*child);
      } else if (declares &&
                 (tag == ZORInsVariable::TypeToString(ZORInsVariable::Type::RadioButtons) ||
                  tag == ZORInsVariable::TypeToString(ZORInsVariable::Type::SelectProduct))) {
        for (const auto& item : child->GetChildren()) {
          // Whatever of it the group reads.
          item->GetText();
          NameItemLookalike(*child, *item);
        }
      } else {
        CheckGroupItems(*child);
      }
    }
  }

  void ReadGroupAddition(const XML::Element& addition) {
    const std::string name = addition.GetAttributeValue("name");
    const auto group = groups_.find(name);
    const auto told = [&](const std::string& what) {
      AddForAttribute(features_, addition, "name",
                      "name=\"" + name + "\" of " + Tag(addition) + " " + what);
    };
    // The engine's own groups are made when an installation runs.
    const bool engine_group = Contains(kEngineVariables, name);
    if (group == groups_.end() && !engine_group) {
      told(declared_.contains(name) ? "names the variable " + name + ", which is no group"
                                    : "names the variable " + name + ", which no feature declares");
    } else if (group != groups_.end() && !group->second->CanSubscribe()) {
      told("adds items to " + name + ", which takes none: its declaration lacks " +
           "canSubscribe=\"true\"");
    }
    for (const auto& item : addition.GetChildren()) {
      // Whatever its tag, and whatever of it the group reads.
      item->GetText();
      if (group == groups_.end()) {
        item->MarkRead();
      } else {
        group->second->ReadItem(*item);
      }
      NameItemLookalike(addition, *item);
    }
  }

  // A tag that is nearly one of those that a media gives items, or its message parameters, is
  // likely a slip: the item that it makes is not the one meant.
  void NameItemLookalike(const XML::Element& parent, const XML::Element& item) {
    const std::string& tag = item.GetName();
    std::vector<std::string_view> meant{std::begin(kItemTags), std::end(kItemTags)};
    // Of a group's declaration; an AddInGroup takes a MsgParam for an item too.
    if (parent.GetName() != kGroupAdditionTag) meant.push_back(kMsgParamTag);
    if (Contains(meant, tag)) return;
    const auto near =
        std::ranges::find_if(meant, [&](std::string_view known) { return IsNearly(tag, known); });
    if (near == meant.end()) return;
    Add(features_, &item,
        Tag(item) + " in " + Tag(parent) +
            " is taken for an item, as the installer takes every child of it for one: is <" +
            std::string{*near} + "> meant?",
        Severity::kWarning);
  }

  // The variables that a Variables element declares, those of its panels included; a setting or an
  // AddInGroup names one, but declares none.
  static std::vector<const XML::Element*> DeclarationsIn(const XML::Element& variables) {
    std::vector<const XML::Element*> declarations;
    for (const auto& child : variables.GetChildren()) {
      if (child->GetName() == kPanelTag) {
        std::ranges::copy(DeclarationsIn(*child), std::back_inserter(declarations));
      } else if (IsVariableTag(child->GetName())) {
        declarations.push_back(child.get());
      }
    }
    return declarations;
  }

  static bool IsVariableTag(std::string_view tag) {
    using Type = ZORInsVariable::Type;
    for (auto type = static_cast<int>(Type::Boolean); type <= static_cast<int>(Type::Resume);
         ++type) {
      if (tag == ZORInsVariable::TypeToString(static_cast<Type>(type))) return true;
    }
    return false;
  }

  // A product is a feature; a setting of one that none is sets nothing.
  void CheckComponentSettings(const XML::Element& element) {
    for (const auto& child : element.GetChildren()) {
      const std::string product =
          child->GetName() == kComponentSettingTag ? child->GetAttributeValue("name") : "";
      if (!product.empty() && !description_.FindFeature(product)) {
        AddForAttribute(features_, *child, "name",
                        "name=\"" + product + "\" of " + Tag(*child) + " names the product " +
                            product + ", which no feature of meta.TOCxml is, so it sets nothing");
      }
      if (child->GetName() == kComponentSettingTag) CheckComponentModes(*child);
      CheckComponentSettings(*child);
    }
  }

  // The installer takes a word that it does not know for every mode, as media rely on.
  void CheckComponentModes(const XML::Element& setting) {
    constexpr std::string_view kModes = "instMode";
    if (!setting.HasAttribute(kModes)) return;
    try {
      using Modes = ZORInsVariableSetting::Modes;
      if (ZORInsVariableSetting::ReadSetElement(setting, {}).GetModes() != Modes::kAll) return;
    } catch (const std::exception&) {
      return;  // The reader of the feature has refused it already.
    }
    AddForAttribute(features_, setting, kModes,
                    std::string{kModes} + "=\"" + setting.GetAttributeValue(kModes) + "\" of " +
                        Tag(setting) +
                        " is no mode that the installer knows (\"standalone\" or \"upgrade\"), "
                        "so it sets the product in every mode",
                    Severity::kWarning);
  }

  // A product with a PrerequisiteEither can be chosen only together with one of the features that
  // its children name, whatever their tags, or where one of them is installed already.
  void CheckPrerequisites() {
    for (const auto& feature : features_.root->GetChildren()) {
      for (const auto& either : feature->GetChildren()) {
        if (either->GetName() != kPrerequisiteTag) continue;
        for (const auto& alternative : either->GetChildren()) {
          CheckPrerequisite(*either, *alternative);
        }
      }
    }
  }

  void CheckPrerequisite(const XML::Element& either, const XML::Element& alternative) {
    const std::string& tag = alternative.GetName();
    const std::string in = Tag(alternative) + " in " + Tag(either);
    if (tag != kFeatureTag && !Contains(kItemTags, tag) && IsNearly(tag, kFeatureTag)) {
      Add(features_, &alternative,
          in + " is taken for a feature, as the installer takes every child of it for one: is <" +
              std::string{kFeatureTag} + "> meant?",
          Severity::kWarning);
    }
    const std::string name = alternative.GetAttributeValue("name");
    if (name.empty()) {
      Add(features_, &alternative, in + " names no feature");
    } else if (!description_.FindFeature(name)) {
      AddForAttribute(features_, alternative, "name",
                      "name=\"" + name + "\" of " + in + " names the feature " + name +
                          ", which meta.TOCxml does not have: it is met only where another media "
                          "has installed that feature",
                      Severity::kWarning);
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
  bool media_read_ = false;  // Whether media.xml was read whole, with its marks.
  // The attributes that a refusal named already.
  std::set<std::pair<const XML::Element*, std::string>> refused_;
  ZORInsMedia description_;
  std::set<std::string, std::less<>> declared_;
  std::set<std::string, std::less<>> paths_;
  std::set<std::string, std::less<>> nameless_;  // The tags of variables declared without a name.
  std::map<std::string, std::shared_ptr<const ZORInsVariableBaseGroup>, std::less<>> groups_;
  std::map<std::string, std::shared_ptr<const ZORInsVariable>, std::less<>> variables_;
  std::map<const XML::Element*, const ZORInsAction*> actions_;
  std::set<const XML::Element*> secrets_;  // The settings of passwords, whose values stay unshown.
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
  const std::shared_ptr<XML::Element> actions = features.root;
  const std::string text = features.text;
  std::vector<MediaFinding> findings =
      Check{folder, std::move(media), std::move(features), is_source}.Run();
  if (actions) {
    for (MediaFinding& finding : CheckMessageTexts(folder, is_source, *actions, text)) {
      findings.push_back(std::move(finding));
    }
  }
  return findings;
}
