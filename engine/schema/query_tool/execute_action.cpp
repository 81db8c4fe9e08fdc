#include "engine/schema/query_tool/execute_action.h"

#include <algorithm>
#include <limits>

#include "engine/actions/files/record_folders.h"
#include "engine/schema/query_tool/progress_credit.h"
#include "engine/schema/query_tool/script_text.h"
#include "engine/schema/query_tool/settings.h"
#include "setupbase/text/strings.h"
#include "setupbase/xml/element.h"

namespace {

// The marker, the key and the value.
constexpr std::size_t kFieldsOfAProgressLine = 3;

// Turns the progress lines that a family script prints into information lines and progress.
class PacketProgress final : public ZORInsProcessLauncherEventHandler {
 public:
  explicit PacketProgress(std::int64_t duration) : credit_{duration} {}

  void OnStdout(const std::string& chunk) override {
    if (chunk.empty()) EndLine();
    for (const char character : chunk) {
      if (character == '\n') {
        EndLine();
      } else {
        line_ += character;
      }
    }
  }

 private:
  void EndLine() {
    if (line_.ends_with('\r')) line_.pop_back();
    if (line_.starts_with(kts::kProgressMarker)) {
      const auto fields = ZORInsString::Split(line_, '\t', /*keep_empty=*/false);
      if (fields.size() >= kFieldsOfAProgressLine) Report(fields[1], fields[2]);
    }
    line_.clear();
  }

  void Report(const std::string& key, const std::string& value) {
    constexpr int kNoNumber = std::numeric_limits<int>::min();
    if (key == "Number of packets") {
      const int count = ZORInsString::ToInt(value, kNoNumber);
      if (count != kNoNumber) packets_ = std::max(count, 1);
    } else if (key == "Installing") {
      ZORInsAction::ProgressAddInfo("  " + value + "...");
    } else if (key == "Installed" && packets_ != 0) {
      credit_.EarnOneOf(packets_);
    }
  }

  kts::ProgressCredit credit_;
  int packets_ = 0;  // Until they are announced.
  std::string line_;
};

}  // namespace

ResultCode ZORInsActionZtExecuteKts::DoExecute() {
  ProgressAddInfo(GetMessage(".BuildKts"));
  ZORInsKtsCommand command;
  command.SetExecutableDir(kts::ToolFolderOf(*this));
  const RecordFolders records{*this};
  const SensitiveText expanded = ExpandAttribute("output");
  const SensitiveText output{records.InTarget(expanded.value), records.InTarget(expanded.for_log)};
  if (const auto refusal = records.RefuseChange(output.value, output.for_log)) {
    return Fail(*refusal);
  }
  command.SetOutputBase(output.value);
  command.SetCheckFile(records.InTarget(ExpandAttribute("checkFile").value));
  command.SetOptions(ExpandArgumentList("options"));
  for (const auto& child : GetElement().GetChildren()) Apply(*child, command);

  ProgressAddInfo(GetMessage(".ExecuteKts"));
  command.SetEventHandler(std::make_unique<PacketProgress>(GetDuration()));
  const ResultCode result = kts::RunUnderRules(command, *this);
  SetReturnCodeElement(command.GetMatchedRule());
  // The rule's dialog takes the place of the report that would say which action failed.
  if (!IsSuccess(result) && GetReturnCodeElement()) ReportFailure();
  return result;
}

void ZORInsActionZtExecuteKts::Apply(const XML::Element& child, ZORInsKtsCommand& command) const {
  const auto expanded = [&](const char* name) {
    return ExpandSensitive(child.GetAttributeValue(name));
  };
  if (child.GetName() == "context") {
    command.SetContext(expanded("user").value, expanded("pwd").value, expanded("vault").value);
  } else if (child.GetName() == "ktssetenv") {
    kts::EnvEntry::Read(child, *this).ApplyTo(command);
  } else if (child.GetName() == "command") {
    command.AddCommand(expanded("cmd"));
  } else if (child.GetName() == "run") {
    command.AddRun(RecordFolders{*this}.InTarget(expanded("file").value));
  }
}
