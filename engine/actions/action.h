// The base of everything that a feature can do to an installation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/actions/catalogue.h"
#include "engine/actions/journal/journal_file.h"
#include "engine/core/enums.h"
#include "engine/core/passwords.h"
#include "engine/core/result_code.h"
#include "engine/core/ui/answer_channel.h"
#include "engine/vocabulary/action_type.h"
#include "engine/vocabulary/app_info.h"
#include "engine/vocabulary/condition.h"
#include "engine/vocabulary/phase.h"
#include "setupbase/io/bit_mask.h"

class ZORInsIdent;
class ZORInsInstalledComponents;
class ZORInsMedia;
class ZORInsModalDialog;
class ZORInsSQLiteDB;
namespace XML {
class Element;
}

// A class of action inherits the constructor, overrides DoExecute and gets a row in the catalogue,
// which holds its constants. A body reports a failure by queuing its reasons and returning Error();
// it reaches the engine through the queries below. Engine thread only.
class ZORInsAction {
 public:
  // The module of the base class's own codes.
  static constexpr ResultModule kBaseModule{80};

  struct VariableNotFound : std::runtime_error {
    explicit VariableNotFound(const std::string& name)
        : runtime_error("Variable not found: " + name) {}
  };
  struct VariableNotFixed : std::runtime_error {
    explicit VariableNotFixed(const std::string& name)
        : runtime_error("Variable not fixed: " + name) {}
  };
  struct VariableWrongDataType : std::runtime_error {
    explicit VariableWrongDataType(const std::string& name)
        : runtime_error("Variable has the wrong data type: " + name) {}
  };

  // The action that the element's tag names; never null. Throws ZORInsError::Exception for an
  // unknown tag or a condition that does not parse, which names the action as NameInMessages does.
  static std::shared_ptr<ZORInsAction> CreateAction(std::shared_ptr<XML::Element> element,
                                                    ZORInsMedia& media, std::string feature,
                                                    int order);

  explicit ZORInsAction(ActionDeclaration declaration);
  ZORInsAction(const ZORInsAction&) = delete;
  ZORInsAction& operator=(const ZORInsAction&) = delete;
  virtual ~ZORInsAction();

  // What it is

  ActionType GetType() const { return class_.type; }
  std::string GetTagName() const { return std::string{class_.tag}; }
  const std::string& GetId() const { return id_; }
  const std::string& GetFeatureName() const { return feature_; }
  int GetOrder() const { return order_; }
  ZORInsMedia& GetMedia() const { return *media_; }
  void SetFeature(std::string feature, ZORInsMedia& media);
  // "feature:id", as logs name the action. Not unique.
  std::string GetJournalKey() const { return feature_ + ":" + id_; }
  // The action as a message names it, so that its author finds it in the feature description: its
  // element and id, or, without an id, its element and its place among the feature's actions.
  std::string NameInMessages() const;
  static std::string NameInMessages(std::string_view tag, const std::string& id,
                                    const std::string& feature, int order);

  const XML::Element& GetElement() const { return *element_; }
  const ActionClass& GetClass() const { return class_; }
  // Whether the action reads the attribute while it runs: an attribute that a media gives and that
  // neither this nor the making of the action reads is ignored.
  bool ReadsAttribute(std::string_view name) const;
  // An attribute of the element as it is written; empty when absent.
  std::string GetAttribute(const std::string& name) const;

  // Such an action is filed in the installation state and never run.
  bool IsDeclarationOnly() const { return class_.declaration_only; }
  // A resumed run runs such an action again although the journal has it.
  bool IsRerunOnResume() const { return class_.rerun_on_resume; }
  bool IsElevated() const;
  // The media volume that it reads from.
  virtual int GetVolume() const { return 1; }
  // What it is expected to take, in milliseconds and bytes.
  std::int64_t GetDuration() const { return duration_ ? *duration_ : GetDefaultDuration(); }
  std::uint64_t GetDiskSpace() const { return disk_space_ ? disk_space_ : GetDefaultDiskSpace(); }
  // Appends the Action element that the log listener gets.
  void AddDescription(XML::Element& parent) const;

  // A program that the action starts, with the arguments it is given, as far as the values known
  // now tell: the file action judges before it writes what root will be asked to run. Nothing for
  // an action that starts none, or whose command line cannot be expanded yet.
  struct PlannedStart {
    std::string program;  // As started: a path, or a bare name looked up along PATH.
    std::vector<std::string> arguments;
  };
  virtual std::optional<PlannedStart> PlanStart() const { return std::nullopt; }

  // Whether the action's last run failed before it changed anything: a run whose every action so
  // ended leaves no unfinished upgrade in the records.
  bool FailedUnchanged() const { return failed_unchanged_; }
  void SetFailedUnchanged(bool unchanged) { failed_unchanged_ = unchanged; }

  // When it runs

  static Phase ParsePhase(const std::string& text, Phase fallback);
  // Nothing for a text that names no phase.
  static std::optional<Phase> FindPhase(const std::string& text);
  // Never a positive value: a later closing pass reads as kNever until `pass` reaches it.
  Phase GetPhase(ZORInsEnum::InstallMode mode, int pass) const;
  void SetWhenFirstInstall(Phase phase) { when_first_install_ = phase; }
  void SetWhenAdditional(Phase phase) { when_additional_ = phase; }
  void SetWhenUpgrade(Phase phase) { when_upgrade_ = phase; }
  void SetWhenDelete(Phase phase) { when_delete_ = phase; }

  BitMask<ZORInsEnum::SourceKind> GetOnlyExecute() const { return only_execute_; }
  BitMask<ZORInsEnum::UIMode> GetOnlyIfUI() const { return only_if_ui_; }
  // Whether the condition is meant for the action's own media rather than the current one.
  bool GetTestWithOriginalMedia() const { return test_with_original_media_; }
  bool IsConditionTrue() const { return IsConditionTrue(*media_); }
  bool IsConditionTrue(const ZORInsMedia& media) const { return condition_.Evaluate(media); }

  // Whether this run has deleted the action or, for the other kinds, executed it.
  bool GetDoneFlag(RunKind kind) const { return kind == RunKind::kDelete ? deleted_ : executed_; }
  void SetDoneFlag(bool done, RunKind kind) {
    (kind == RunKind::kDelete ? deleted_ : executed_) = done;
  }

  // The running order: file actions, then declarations, then by feature and by position. File
  // actions of one feature on different volumes can form a cycle, so sort with std::stable_sort.
  bool operator<(const ZORInsAction& other) const;
  bool IsAfter(const ZORInsAction& other) const { return other < *this; }

  // Running it. A std::exception from the body is queued and gives kBaseModule.Fatal().

  ResultCode Execute();
  ResultCode Delete();
  ResultCode Back();

  // Its result

  // The dialog for `code`. Null when the media wants none; the answer is then on `channel` already.
  // A failure that the media asks no question about gets a dialog without answers, which tells it.
  std::unique_ptr<ZORInsModalDialog> BuildResultDialog(
      ResultCode code, AnswerChannel<ZORInsEnum::ModalAnswer>& channel) const;
  // How `code` is to be handled: by the attribute of its error key, else by that of its severity,
  // else by default. No answer, or NotAnError alone, means that no dialog is shown.
  ZORInsEnum::ModalAnswers GetAnswersFor(ResultCode code) const;
  // The words of a handling attribute such as actError; nothing for the empty text.
  static std::optional<ZORInsEnum::ModalAnswers> ParseAnswers(std::string_view text);
  // The handling attribute for codes with that number; empty when the class has none.
  std::string GetErrorKey(unsigned number) const;
  // A ReturnCode element that describes the dialog of this run's result; null for the usual dialog.
  const std::shared_ptr<XML::Element>& GetReturnCodeElement() const { return return_code_element_; }
  void SetReturnCodeElement(std::shared_ptr<XML::Element> element) {
    return_code_element_ = std::move(element);
  }
  // Queues the technical lines that say which action failed.
  void ReportFailure() const;

  // Texts and progress

  // The engine catalog's text for the tag followed by `suffix`.
  std::string GetMessage(const std::string& suffix, const std::vector<std::string>& parameters = {},
                         bool* found = nullptr) const;
  // The progress label.
  std::string GetTitle() const;
  static void ProgressSetLabel(std::string text);
  static void ProgressAddInfo(std::string text);
  static void AddDuration(std::int64_t milliseconds);
  static void AddDiskSpace(std::uint64_t bytes);
  // Long bodies poll this and then return success; the run loop journals nothing for them.
  static bool IsExitInstallerRequested();
  // From here on the action can only see its change through, and then it has ended as it says: a
  // request to exit that comes now is too late to cancel it.
  static void PassPointOfNoReturn();

  // Variables, looked up from the action's feature

  // The unexpanded value of a fixed boolean or text variable, or one of the three exceptions.
  std::string GetVariableValue(const std::string& name) const;
  bool GetGroupValue(const std::string& name, const std::string& item) const;
  // A failure is queued and thrown.
  std::string ExpandExpression(const std::string& text, Passwords passwords) const;
  // An attribute expanded for use and for telling.
  SensitiveText ExpandAttribute(const std::string& name) const {
    return ExpandSensitive(GetAttribute(name));
  }
  SensitiveText ExpandSensitive(const std::string& text) const;
  // An attribute that holds the arguments of a command line: split as written, at spaces outside
  // quotes, before each is expanded, so that a value with a space or a quote in it stays inside
  // the argument it was written in. Arguments that expand to nothing are dropped.
  std::vector<SensitiveText> ExpandArgumentList(const std::string& name) const;
  // A variable's value, expanded likewise. A password is taken as it is, never expanded.
  SensitiveText ExpandVariable(const std::string& name) const;

  // These three journal the change and return false when there is no such variable. The new value
  // shows only after the current list of actions, and never in a variable that is fixed already.
  bool ModifyVariable(const std::string& name, const std::string& value, bool fix);
  bool HideVariable(const std::string& name, bool hide);
  bool ReconfigureVariable(const std::string& name, bool reconfigurable);
  // Items that the group refuses are passed over.
  void AddItemsToGroupVariable(const std::string& name, const std::vector<std::string>& items);
  // Appends a line to a summary variable of the current media, which may not be the action's own.
  void AddToResume(const std::string& name, std::string line) const;

  // Appending to a file. The journal notes, on the disk, where the file ends before the action
  // appends, and throws when it cannot; a resumed run that repeats the action is then given that
  // mark, to take back what the interrupted run appended first.
  void NoteAppend(const AppendMark& mark) const;
  std::optional<AppendMark> InterruptedAppend() const;
  // Likewise for a rewrite that adds to what the file holds: the SHA-256 of its new content.
  void NoteRewrite(const std::string& digest) const;
  std::optional<std::string> InterruptedRewrite() const;

  // The media

  const ZORInsSQLiteDB& GetMediaDB() const;
  std::string GetFeatureId() const;
  // The component types of the selected products.
  std::vector<std::string> GetAvailableTypes() const;
  // Kilobytes.
  std::uint64_t GetInstallationSize() const;
  // The leaf names of the selected products.
  std::vector<std::string> GetInstalledComponents() const;
  std::vector<ZORInsAppInfo> GetInstalledApps() const;

  // The run

  static ZORInsEnum::InstallMode GetInstallMode();
  static ZORInsEnum::IncompleteChoice GetRecoveryMode();
  static bool IsSilentInstall();
  static bool IsDownloaderActive();
  static bool IsRemoteCafRepository() { return false; }
  static std::string GetEnv(const std::string& name);
  // The path typed into the last dialog, if it asked for one.
  static std::string GetModalAnswerText();
  static bool CreateLock(const std::string& key, const std::string& lock_name);
  static void AddExistingIdent(const ZORInsIdent& ident);
  static void CountInstalledCAF();
  // Has the run end as failed whatever the action returns.
  static void MarkRunFailed();

  // Software management; ZORInsDB says what each does.

  static void SoftwareMgtUnlockVariables();
  static void SoftwareMgtListInstall();
  static std::string SoftwareMgtGetVersionToCommit();
  static std::string SoftwareMgtGetVersionToRollback();
  static std::string SoftwareMgtGetCurrentVersion();
  static std::string SoftwareMgtGetUnfinishedUpgradeLevel();
  static bool SoftwareMgtIsRollbackInterrupted();
  static void SoftwareMgtReloadInstalledCmp();
  static std::vector<std::string> SoftwareMgtFindUnansweredPasswords(
      const ZORInsInstalledComponents& level);
  // Replaces the description of the installed software: call GetMedia() again afterwards.
  static void SoftwareMgtReloadInstallData();

  // The data that the file actions share; ZORInsActionFile says what each does.

  static void ResetInstalledFilesData();
  static void ResetExistingDirectories();
  static void CloseBackupArchives();

 protected:
  // The work in every run but an uninstallation, the work in an uninstallation, and the undo.
  virtual ResultCode DoExecute() = 0;
  virtual ResultCode DoDelete() { return Success(); }
  virtual ResultCode DoBack() { return kBaseModule.Success(); }

  // Orders actions of different features.
  virtual bool IsBefore(const ZORInsAction& other) const;
  virtual std::int64_t GetDefaultDuration() const { return class_.default_duration; }
  virtual std::uint64_t GetDefaultDiskSpace() const { return class_.default_disk_space; }
  // The answers offered when the media names none. An override leaves the codes it does not know to
  // the base, which goes by severity.
  virtual ZORInsEnum::ModalAnswers GetDefaultAnswers(ResultCode code) const;

  // A default duration for actions whose time goes with their disk space.
  std::int64_t DurationByDiskSpace() const;

  // Codes of the class's own module.
  ResultModule GetModule() const { return class_.module; }
  ResultCode Success(unsigned number = 0) const { return class_.module.Success(number); }
  ResultCode Error(unsigned number = 0) const { return class_.module.Error(number); }
  // Queues a technical message and returns Error(number).
  ResultCode Fail(std::string reason, unsigned number = 0) const;
  // The reason for an action whose `attribute`, which names its variable, is empty or missing.
  std::string DescribeUnnamedVariable(std::string_view use,
                                      std::string_view attribute = "name") const {
    return NameInMessages() + " names no variable to " + std::string{use} + ": its attribute " +
           std::string{attribute} + " is empty; give it the variable's name.";
  }

 private:
  void MarkUnknownWords() const;

  const ActionClass& class_;
  std::shared_ptr<XML::Element> element_;
  std::shared_ptr<XML::Element> return_code_element_;
  ZORInsMedia* media_;
  std::string feature_;
  std::string id_;
  int order_;
  ZORInsCondition condition_;
  bool test_with_original_media_;
  std::optional<std::int64_t> duration_;
  std::uint64_t disk_space_;  // 0 when the element gives none.
  Phase when_first_install_;
  Phase when_additional_;
  Phase when_upgrade_;
  Phase when_delete_;
  Phase when_reconfig_;
  BitMask<ZORInsEnum::SourceKind> only_execute_;
  BitMask<ZORInsEnum::UIMode> only_if_ui_;
  bool executed_ = false;
  bool deleted_ = false;
  bool failed_unchanged_ = false;
};
