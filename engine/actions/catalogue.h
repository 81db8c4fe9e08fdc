// The catalogue of action classes: one row for each tag that a media can use.
//
// Each folder that defines actions keeps the rows of its own in a catalogue.cpp:
//
//   {.tag = "CopyDirAction",
//    .type = ActionType::kCopyDir,
//    .module = ResultModule{84},
//    .make = MakeAction<ZORInsActionCopyDir>,
//    .error_keys = ZORInsActionCopyDir::kErrorKeys,
//    .attributes = kCopyDirAttributes},
//
// A row also lists what its class reads of the element when it runs, beyond what every action reads
// when it is made: the check of a media's source reports every other attribute and child as one
// that the installer ignores, so a class that reads one more must name it here. Likewise the words
// or numbers that such an attribute may hold, which the action marks when it is made, the
// attributes that name a variable, the paths that it reads or changes, and the children with what
// is read of each.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/flag_text.h"
#include "engine/core/result_code.h"
#include "engine/vocabulary/action_type.h"

class ZORInsAction;
class ZORInsMedia;
struct ActionClass;
namespace XML {
class Element;
}

// What every action is built from.
struct ActionDeclaration {
  const ActionClass& action_class;  // Outlives the action, and so does the media.
  std::shared_ptr<XML::Element> element;
  ZORInsMedia& media;
  std::string feature;
  int order = 0;  // The position among the feature's actions.
};

// Names the result codes with this number. A media says how to handle them in the action's
// attribute "act" + name.
struct ActionErrorKey {
  unsigned number;
  std::string_view name;
};

// The texts that an attribute may hold; the empty text, where the attribute gives nothing, as well.
struct AttributeValues {
  std::string_view attribute;
  std::span<const std::string_view> words{};  // None: a whole number of 0 or more.
};

// The one word of `setType` and `outputVarSetType`: "fixed" fixes the variable that the action
// sets, and without the attribute the variable is set unfixed. The installer reads any other word
// as no attribute.
inline constexpr std::string_view kSetTypeWords[] = {"fixed"};

// Whether `text` is one of the values that `values` allows.
bool IsAllowedValue(const AttributeValues& values, std::string_view text);

// A child element that a class reads when it runs, and what it reads of it.
struct ChildElementClass {
  std::string_view tag;
  std::span<const std::string_view> attributes{};
  std::span<const std::string_view> required{};
  std::span<const AttributeValues> values{};
  std::span<const ChildElementClass> children{};
};

// A path that an action's attribute names and what the action does there. A relative path lies in
// the target folder, or, for a name below the folder of a variable, in that folder.
struct PathAttribute {
  enum class Use {
    kRead,
    kChanged,     // Written or removed: not the target, a folder above it, an installer's folder.
    kAdded,       // Made or added to: anything but what the installer's folders hold.
    kCopiedInto,  // As kAdded, and none of the installer's folders either.
  };

  std::string_view attribute;
  Use use;
  // The attribute that names the variable whose folder holds the path, TARGET_PATH when it is
  // absent; the path is then a relative name that may not leave that folder. Empty for a path of
  // its own.
  std::string_view below_folder_of{};
};

struct ActionClass {
  enum class Elevation { kByAttribute, kAlways, kNever };

  std::string_view tag;
  ActionType type;
  ResultModule module;
  std::shared_ptr<ZORInsAction> (*make)(ActionDeclaration declaration);
  std::span<const ActionErrorKey> error_keys{};
  Elevation elevation = Elevation::kByAttribute;
  int default_duration = 500;            // Milliseconds.
  std::uint64_t default_disk_space = 0;  // Bytes.
  bool rerun_on_resume = false;
  bool declaration_only = false;
  std::span<const std::string_view> attributes{};
  std::span<const std::string_view> required{};  // Attributes that a media must give.
  std::span<const AttributeValues> values{};
  std::span<const std::string_view> variables{};  // Attributes that name a variable, as written.
  std::span<const std::string_view> groups{};     // Those of them that name a group.
  std::span<const ChildElementClass> children{};
  std::string_view required_child{};  // The tag of a child element that a media must give.
  // Attributes that name a file that the action writes; a relative one lies in the target folder.
  std::span<const std::string_view> written{};
  // Attributes that name a file or a folder that the action copies, makes or removes.
  std::span<const PathAttribute> paths{};
  bool reads_nothing = false;  // It does nothing, whatever the element says.
};

template <typename Action>
std::shared_ptr<ZORInsAction> MakeAction(ActionDeclaration declaration) {
  return std::make_shared<Action>(std::move(declaration));
}

// The rows of engine/actions/files, engine/config-actions and engine/schema.
std::span<const ActionClass> FileActionClasses();
std::span<const ActionClass> ConfigActionClasses();
std::span<const ActionClass> SchemaActionClasses();
