#include "engine/actions/files/volumes.h"

#include <memory>
#include <optional>
#include <string>

#include "engine/actions/action.h"
#include "engine/actions/files/errors.h"
#include "engine/core/environment.h"
#include "engine/media/layout.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/resolution.h"
#include "setupbase/text/strings.h"
#include "setupbase/xml/element.h"

namespace {

using ZORInsIO::Path;

// The volume that was used last. Most features lie beside the one before.
Path& CurrentVolume() {
  static Path volume;
  return volume;
}

// Empty for an empty volume.
Path ArchiveOn(const Path& volume, const std::string& name) {
  if (volume.IsEmpty()) return {};
  const Path folder = volume + kArchivesFolder;
  const std::optional<Path> archive = JoinInside(folder, name);
  if (!archive) throw FileActionError{DescribeEscape(name, folder.GetPath())};
  return *archive;
}

// A volume that the run did not start with is judged as those were when the media was read.
void JudgeLateVolume(const Path& volume) {
  ZORInsIO::RequireTrustedInputs((volume + kArchivesFolder).GetPath());
}

bool Holds(const Path& volume, const std::string& name) {
  return ZORInsIO::Exists(ArchiveOn(volume, name).GetPath());
}

Path FirstVolume() {
  const std::string original = ZORInsAction::GetEnv(kOriginalMediaDirVariable);
  return Path{original.empty() ? ZORInsAction::GetEnv(kCurrentMediaDirVariable) : original};
}

int VolumesCount() { return ZORInsString::ToInt(ZORInsAction::GetEnv(kVolumesCountVariable), 1); }

// Moves on to the action's volume. False when it is not known where that lies.
bool FindVolume(const ZORInsAction& action, const std::string& name, Path& volume) {
  if (const Path first = FirstVolume(); !first.IsEmpty()) {
    if (volume.IsEmpty() || action.GetVolume() == 1) volume = first;
  }
  if (action.GetVolume() == 1) return true;
  if (VolumesCount() <= 1) return false;

  const std::string number = std::to_string(action.GetVolume());
  if (const Path known{ZORInsAction::GetEnv(kVolumePathVariablePrefix + number)};
      !known.IsEmpty()) {
    volume = known;
    return true;
  }
  // Volumes that were copied to a disk lie in sibling folders named by their numbers, beside where
  // the volume really is when a link leads to it.
  volume = JoinInside(Path{ZORInsIO::ResolveLinks(volume.GetPath())}.GetParent(), number)
               .value_or(Path{});
  if (!Holds(volume, name)) return false;
  JudgeLateVolume(volume);
  return true;
}

}  // namespace

std::shared_ptr<XML::Element> MakeVolumeRequest(int number) {
  const bool silent = ZORInsAction::IsSilentInstall();
  auto request = XML::Element::Create("ReturnCode");
  request->SetAttribute("msgKey", silent ? "InsertMediaSilent" : "InsertMedia");
  request->SetAttribute("type", silent ? "warning" : "success");
  request->SetAttribute("askForPath", true);
  const auto add = [&](const char* tag, const char* attribute, const std::string& value) {
    const auto child = XML::Element::Create(tag);
    child->SetAttribute(attribute, value);
    request->AddChild(child);
  };
  add("Param", "value", std::to_string(number));
  add("Param", "value", std::to_string(VolumesCount()));
  add("Button", "action", "retry");
  add("Button", "action", "quit");
  return request;
}

Path GetArchivePath(ZORInsAction& action) {
  const std::string name = action.GetFeatureName() + kArchiveExtension;
  Path& volume = CurrentVolume();
  if (const Path typed{ZORInsAction::GetModalAnswerText()}; !typed.IsEmpty() && typed != volume) {
    JudgeLateVolume(typed);
    volume = typed;
  }
  if (Holds(volume, name) || FindVolume(action, name, volume)) return ArchiveOn(volume, name);
  action.SetReturnCodeElement(MakeVolumeRequest(action.GetVolume()));
  return {};
}
