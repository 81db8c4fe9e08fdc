// The base of the panel controllers: a panel's logic, whatever front end shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/enums.h"
#include "engine/core/result_code.h"
#include "engine/vocabulary/pending_values.h"

class ZORInsDisplay;
class ZORInsMedia;
class ZORInsVariable;

// A controller edits a copy of its variable's value. The engine thread calls SetDefaultValue, has
// the panel displayed, then calls Check and Commit. The front end uses the getters and setters only
// inside Display, while the engine waits, so there is no lock. Nearly every operation needs the
// installation state and throws ZORInsError::NullPointerException without it.
class ZORInsController {
 public:
  using PanelAnswer = ZORInsEnum::PanelAnswer;

  static constexpr ResultModule kBaseModule{48};

  // The controller for the variable's type and, among check boxes, for its name.
  static std::unique_ptr<ZORInsController> CreateController(
      const std::shared_ptr<ZORInsVariable>& variable);

  ZORInsController(const ZORInsController&) = delete;
  ZORInsController& operator=(const ZORInsController&) = delete;
  virtual ~ZORInsController();

  // Null for the progress panel.
  const std::shared_ptr<ZORInsVariable>& GetVariable() const { return variable_; }
  // The variable's name, else the message key.
  std::string GetControllerId() const;

  // The cycle

  // Takes the value from the records or the answers. Returns true when no input is needed. Throws
  // ZORInsError::Exception when a silent run lacks the answer; Commit still works then.
  bool SetDefaultValue();
  bool IsFixed() const;
  bool IsInputDisabled() const { return input_preset_ || IsFixed(); }
  // Whether SetDefaultValue took an answer given to this run. Such a value is checked even when no
  // panel is shown; a recorded or recovered one is not, or upgrades would trip over their own
  // ports.
  bool IsPresetByAnswer() const { return preset_by_answer_; }
  // Calls the display's overload for this class.
  virtual PanelAnswer Display(ZORInsDisplay& display) = 0;
  // Anything but a success refuses the value, with the reason on the error queue.
  virtual ResultCode Check() = 0;
  // Writes the value into the variable, as set by the user.
  virtual void Commit() = 0;
  // The panels of the same step whose values this one's may refer to before they are committed.
  // The run loop names them once the defaults are in; they must outlive this controller's use.
  void SetNeighbours(std::vector<const ZORInsController*> neighbours) {
    neighbours_ = std::move(neighbours);
  }
  // Expands a default that refers to other variables, now that the neighbours hold their values,
  // unless the administrator has typed over it. Called before each showing; throws
  // ZORInsError::Exception when a variable that it needs has no value yet.
  virtual void ExpandDefault() {}
  // The panel's line in the summary; empty for none.
  std::string GetResumeText() const;

  // Navigation

  virtual bool IsNextButtonEnabled() const { return true; }
  virtual bool IsBackButtonEnabled() const;
  virtual bool IsCancelButtonEnabled() const { return true; }
  virtual bool AllowClear() const { return false; }
  virtual bool AllowQuit() const { return true; }
  virtual std::string GetNextButtonLabel() const;
  virtual std::string GetBackButtonLabel() const;
  virtual std::string GetCancelButtonLabel() const;
  // The hint under the panel. `words` are the front end's commands for Back, Quit and Clear.
  std::string GetLastLine(const std::vector<std::string>& words) const;

  // Texts

  virtual std::string GetTitle() const;
  std::string GetTitle(const ZORInsMedia& media) const;
  // One entry for each line.
  std::vector<std::string> GetLabels() const;
  // What messages call the panel.
  virtual std::string GetName() const;

  const std::string& GetMsgCatalog() const { return msg_catalog_; }
  virtual std::string GetMsgKey() const { return msg_key_; }
  // The text of the message key followed by `suffix`, in the most specific variant that the catalog
  // has for the install mode, the media and the user interface.
  std::string GetMessage(const std::string& suffix, const std::vector<std::string>& parameters = {},
                         bool* found = nullptr) const;

  // Empty when the catalog has no name for the type.
  static std::string GetMediaTypeText(const std::string& type);
  // A size as two message parameters: the number and its unit.
  static std::vector<std::string> GetSizeParams(std::uint64_t bytes);

 protected:
  explicit ZORInsController(std::shared_ptr<ZORInsVariable> variable);
  explicit ZORInsController(std::string msg_key);

  virtual bool SetDefaultValue_impl(bool silent) = 0;
  virtual std::string GetResumeText_impl() const;
  // The key suffix of the Next part of the hint; empty for none.
  virtual std::string GetLastLineNext() const { return ".lastLineNext"; }
  // A label that the class words itself, counted from 1.
  virtual std::optional<std::string> GetLabel(int /*number*/) const { return std::nullopt; }

  // The text that Commit would write, for a variable whose value is one text.
  virtual std::optional<std::string> GetPendingValue() const { return std::nullopt; }
  // What the neighbours hold, and what fixed answers and records give, for variables that are not
  // fixed yet. It must not outlive this controller.
  ZORInsPendingValues GetPendingValues() const;

  // The variable's MsgParam values, expanded with passwords hidden.
  const std::vector<std::string>& GetMsgParams() const { return msg_params_; }
  // The text of GetMessage, or `fallback` when the media has none.
  std::string GetMessageOr(const std::string& suffix, const std::string& fallback,
                           const std::vector<std::string>& parameters = {}) const;
  // Queues the panel's own text for `suffix`, else the engine's for `kind` followed by `suffix`.
  void QueueRefusal(const std::string& kind, const std::string& suffix,
                    const std::vector<std::string>& parameters = {}) const;
  // The label of a group's item: the text of its bare name, else the name.
  std::string GetItemLabel(const std::string& item, const std::string& own_catalog) const;

  template <typename Variable>
  Variable& VariableAs() const {
    return static_cast<Variable&>(*variable_);
  }

  // What the records or the answers say about the variable or one of its items.
  struct Preset {
    std::optional<std::string> value;
    bool fixed;
    bool from_record;
  };
  // Nothing when they say nothing. A value that is only proposed yields to one entered in this run.
  std::optional<Preset> FindPreset(const std::string& item = {});
  // Stores the preset of a single-valued variable in `value`, and returns whether it is fixed.
  bool TakePreset(bool silent, ResultModule module, std::string& value);
  // The same for one box. What is missing is added to `errors`, one line each, instead of thrown.
  bool TakeItemPreset(const std::string& item, bool silent, bool& ticked, std::string& errors);
  // Whether the records or the answers give the variable a value, which would replace its default.
  bool HasPresetValue() const;
  // What the administrator entered on this panel before going back.
  std::optional<std::string> GetEnteredValue(const std::string& item = {}) const;
  bool GetEnteredTick(const std::string& item, bool otherwise) const;

 private:
  std::shared_ptr<ZORInsVariable> variable_;
  std::string msg_catalog_;
  std::string msg_key_;
  std::vector<std::string> msg_params_;
  std::vector<const ZORInsController*> neighbours_;
  bool input_preset_ = false;
  bool preset_by_answer_ = false;
};
