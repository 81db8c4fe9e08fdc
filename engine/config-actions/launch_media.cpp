#include "engine/config-actions/launch_media.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/actions/files/volumes.h"
#include "engine/actions/launched_media.h"
#include "engine/core/environment.h"
#include "engine/core/error_queue.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/xml_access.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"
#include "engine/variables/types/select_product.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/process_builder.h"
#include "setupbase/io/system_info.h"
#include "setupbase/xml/element.h"
#include "setupbase/xml/outputter.h"

namespace {

using ZORInsIO::Path;
using ZORInsSys::ProcessBuilder;

constexpr int kSucceeded = to_int(ZORInsEnum::ReturnCode::kSuccess);
constexpr int kCancelled = to_int(ZORInsEnum::ReturnCode::kCancelled);
constexpr unsigned kNoStateSite = 1;

std::string PathOption(const std::string& option, const std::string& path) {
  return " " + option + " " + ProcessBuilder::QuoteArgument(path) + " ";
}

XML::Element& AddAnswer(XML::Element& answers, const std::string& variable) {
  const auto answer = XML::Element::Create("SetVariable");
  answer->SetAttribute("name", variable);
  answers.AddChild(answer);
  return *answer;
}

std::string DescribeProductChoice(const ZORInsMedia& media) {
  XML::Element answers{"UserIntentions"};
  answers.SetAttribute("mediaName", media.GetRootFeature());
  answers.SetAttribute("mediaVersion", media.GetLevelText());
  AddAnswer(answers, "ZORWelcomePanel");
  if (const auto choice =
          media.GetVariableAs<ZORInsVariableSelectProduct>(kSelectProductVariable)) {
    for (const ZORInsItemSelectProduct& product : choice->GetItems()) {
      if (const ZORInsFeature* feature = media.FindFeature(product.name)) {
        answers.AddChild(XML::Comment::Create(feature->GetDescription()));
      }
      XML::Element& answer = AddAnswer(answers, kSelectProductVariable);
      answer.SetAttribute("item", product.name);
      answer.SetAttribute("value", product.selected);
      answer.SetAttribute("fromMedia", media.GetRootFeature());
    }
  }
  std::ostringstream document;
  XML::Outputter{}.ToFile(answers, document);
  return std::move(document).str();
}

void ReportCannotWrite(const std::string& path) {
  ZORInsErrorQueue::Push("Cannot open file " + path + " - " + ZORInsSys::GetErrnoMessage(errno),
                         ZORInsErrorQueue::Tech);
}

// A folder of its own under the temporary one, which nobody else can enter: a name there that
// another user could guess would let them block or read the launch. Empty when it cannot be made.
std::string CreatePrivateFolder() {
  std::string folder = (Path{GetTempFolder()} + "UserIntentions_XXXXXX").GetPath();
  if (mkdtemp(folder.data()) != nullptr) return folder;
  ReportCannotWrite(folder);
  return "";
}

bool CreateExclusively(const std::string& path, const std::string& content) {
  auto file =
      ZORInsIO::FileDescriptor::Open(path, O_WRONLY | O_CREAT | O_EXCL, ZORInsIO::kPrivateMode);
  const bool created = static_cast<bool>(file);
  if (created && file.WriteAll(content) && file.Close()) return true;
  ReportCannotWrite(path);
  if (created) unlink(path.c_str());
  return false;
}

// The answers file and its folder, which the run takes away when it ends: the answers that the
// launched installers add may hold secrets.
struct AnswersFile {
  std::string folder;
  std::string path;

  AnswersFile() = default;
  AnswersFile(const AnswersFile&) = delete;
  AnswersFile& operator=(const AnswersFile&) = delete;
  ~AnswersFile() {
    if (!path.empty()) unlink(path.c_str());
    if (!folder.empty()) rmdir(folder.c_str());
  }
};

// Written once: each launched installer adds its answers to it for the next. Empty when it cannot
// be written.
const std::string& SharedAnswersFile(const ZORInsMedia& media) {
  static AnswersFile written;
  if (written.folder.empty()) {
    written.folder = CreatePrivateFolder();
    if (written.folder.empty()) return written.path;
    const std::string& root = media.GetRootFeature();
    const std::string name = "UserIntentions_" + root.substr(root.rfind('\\') + 1) + "-" +
                             ZORInsLoggers::GetDateTime() + ".xml";
    const std::string path = (Path{written.folder} + name).GetPath();
    if (CreateExclusively(path, DescribeProductChoice(media))) written.path = path;
  }
  return written.path;
}

}  // namespace

ResultCode ZORInsActionLaunchMedia::DoExecute() {
  const std::optional<Path> folder = FindMediaFolder();
  if (!folder) {
    SetReturnCodeElement(MakeVolumeRequest(VolumeNumber()));
    return GetModule().Warning(kMissingMedia);
  }
  const std::optional<std::string> command_line = BuildCommandLine(*folder);
  if (!command_line) return FailWithMessage(".LaunchFailed", kExecFailed);

  ProgressAddInfo(GetMessage(".Launching", {GetAttribute("description")}));
  ProcessBuilder installer{*command_line};
  try {
    if (!installer.Start()) return FailWithMessage(".LaunchFailed", kExecFailed);
  } catch (const std::exception& refused) {
    return Fail(refused.what());
  }
  // Told to stop, the installer of the other media ends its own run consistently.
  const int exit_code = installer.Wait(IsExitInstallerRequested);
  RecordResult(exit_code);
  if (exit_code == kSucceeded) return Success();
  return exit_code == kCancelled ? FailWithMessage(".ExitCancel", kExitCancel)
                                 : FailWithMessage(".ExitError", kExitError);
}

ZORInsEnum::ModalAnswers ZORInsActionLaunchMedia::GetDefaultAnswers(ResultCode code) const {
  using enum ZORInsEnum::ModalAnswer;
  const unsigned number = NumberOf(code);
  if (number == kExecFailed || number == kExitCancel || number == kExitError) {
    return {Ignore, Retry, Abort};
  }
  return ZORInsAction::GetDefaultAnswers(code);
}

int ZORInsActionLaunchMedia::VolumeNumber() const {
  return GetIntAttribute(GetElement(), "volume", 1);
}

std::optional<Path> ZORInsActionLaunchMedia::FindMediaFolder() const {
  const std::string typed = GetModalAnswerText();
  const std::vector<std::string> candidates =
      VolumeNumber() == 1
          ? std::vector{typed, GetEnv(kOriginalMediaDirVariable), GetEnv(kCurrentMediaDirVariable)}
          : std::vector{GetEnv(kVolumePathVariablePrefix + std::to_string(VolumeNumber())), typed};
  for (const std::string& volume : candidates) {
    if (volume.empty()) continue;
    const Path folder = Path{volume} + GetAttribute("relativePath");
    return ZORInsIO::Exists(folder.GetPath()) ? std::optional{folder} : std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> ZORInsActionLaunchMedia::BuildCommandLine(const Path& folder) const {
  const ZORInsDB& state = ZORInsDB::Require(GetModule(), kNoStateSite);
  std::string options;
  if (GetFlagAttribute(GetElement(), "noInstaller")) {
    const Path own_installer = Path{GetEnv("VEKInst")}.GetParent();
    if (!own_installer.IsEmpty()) options += PathOption("-installerPath", own_installer.GetPath());
  }
  if (state.IsSilent()) {
    const std::string& answers = state.GetUserIntentionsPath();
    options += answers.empty() ? " --silentMode " : PathOption("--silent", answers);
  } else {
    const std::string& answers = SharedAnswersFile(GetMedia());
    if (answers.empty()) return std::nullopt;
    options += PathOption("--varxml", answers);
  }
  options += GetAttribute("args");

  const bool graphic = state.GetUIMode() == ZORInsEnum::UIMode::kGraphic;
  if (graphic) options += " -wait";
  const Path script = folder + (graphic ? "guilaunch.sh" : "conlaunch.sh");
  return ProcessBuilder::QuoteArgument(script.GetPath()) + " " + options;
}

void ZORInsActionLaunchMedia::RecordResult(int exit_code) const {
  const std::string description = GetAttribute("description");
  if (description.empty()) return;
  const std::string entry = "  " + description;
  auto& [succeeded, failed, canceled] = LaunchedMedia::GetInstance();
  // A retry replaces the outcome of the attempt before it.
  for (std::vector<std::string>* list : {&failed, &canceled}) {
    if (!list->empty() && list->back() == entry) list->pop_back();
  }
  (exit_code == kSucceeded   ? succeeded
   : exit_code == kCancelled ? canceled
                             : failed)
      .push_back(entry);
}

ResultCode ZORInsActionLaunchMedia::FailWithMessage(const std::string& suffix,
                                                    ErrorNumber number) const {
  ZORInsErrorQueue::Push(GetMessage(suffix, {GetAttribute("description")}), ZORInsErrorQueue::User);
  return Error(number);
}
