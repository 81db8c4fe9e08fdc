// What a front end implements to show panels, dialogs and progress.
#pragma once

#include <string>

#include "engine/core/enums.h"

class ZORInsControllerBoolean;
class ZORInsControllerCheckBoxes;
class ZORInsControllerEmail;
class ZORInsControllerEULA;
class ZORInsControllerExtraContent;
class ZORInsControllerFinish;
class ZORInsControllerInfoPanel;
class ZORInsControllerJava;
class ZORInsControllerNumeric;
class ZORInsControllerPassword;
class ZORInsControllerPath;
class ZORInsControllerPort;
class ZORInsControllerProgressBar;
class ZORInsControllerRadioButtons;
class ZORInsControllerResume;
class ZORInsControllerSelectProduct;
class ZORInsControllerText;
class ZORInsControllerURL;
class ZORInsModalDialog;

// Every call comes on the user-interface thread, from the dispatch of a message.
class ZORInsDisplay {
 public:
  using PanelAnswer = ZORInsEnum::PanelAnswer;

  virtual ~ZORInsDisplay() = default;

  // Shows one panel and writes the input into its controller. The engine checks the value. A
  // display overrides the panels it shows, with `using ZORInsDisplay::Display;` when it leaves some
  // out; the others throw, and the page fails to display.
  virtual PanelAnswer Display(ZORInsControllerBoolean& panel);
  virtual PanelAnswer Display(ZORInsControllerCheckBoxes& panel);
  virtual PanelAnswer Display(ZORInsControllerEmail& panel);
  virtual PanelAnswer Display(ZORInsControllerEULA& panel);
  virtual PanelAnswer Display(ZORInsControllerExtraContent& panel);
  virtual PanelAnswer Display(ZORInsControllerFinish& panel);
  virtual PanelAnswer Display(ZORInsControllerInfoPanel& panel);
  virtual PanelAnswer Display(ZORInsControllerJava& panel);
  virtual PanelAnswer Display(ZORInsControllerNumeric& panel);
  virtual PanelAnswer Display(ZORInsControllerPassword& panel);
  virtual PanelAnswer Display(ZORInsControllerPath& panel);
  virtual PanelAnswer Display(ZORInsControllerPort& panel);
  virtual PanelAnswer Display(ZORInsControllerRadioButtons& panel);
  virtual PanelAnswer Display(ZORInsControllerResume& panel);
  virtual PanelAnswer Display(ZORInsControllerSelectProduct& panel);
  virtual PanelAnswer Display(ZORInsControllerText& panel);
  virtual PanelAnswer Display(ZORInsControllerURL& panel);
  // Must return at once, or the dialogs of the running actions never appear.
  virtual PanelAnswer Display(ZORInsControllerProgressBar& panel);

  // Prepares a new page.
  virtual void Clear() = 0;
  // The run is over; no message follows.
  virtual void Exit() = 0;
  // Posts the answer of a page on the panel channel.
  virtual void SendAnswer(PanelAnswer answer);

  virtual void ShowProgressInfo(const std::string& text) = 0;
  virtual void ShowProgressLabel(const std::string& text) = 0;

  // Logs and reports the dialog, then has it answered exactly once: by its ZORAdmPopupValue_
  // preset, by its default in a silent or quiet run, or else through AskModalDialog. A front end
  // that shows a dialog of its own takes the answer off the modal channel afterwards. Nobody
  // mends a cause between the tries that a preset asks for, so a preset's Retry of the same
  // failure is given kPresetRetries times; then the run ends as stopped by that failure.
  void ShowModalDialog(const ZORInsModalDialog& dialog);
  static constexpr int kPresetRetries = 3;

  // Dialogs take their default as in a silent run, even before an installation state exists.
  static void SetUnattended();

 protected:
  // Asks the administrator and ends with one call of the dialog's GiveModalAnswer.
  virtual void AskModalDialog(const ZORInsModalDialog& dialog) = 0;

 private:
  // Whether the preset may retry the failure once more, which the logs and the screen are told.
  bool MayRetry(const ZORInsModalDialog& dialog);

  std::string retried_failure_;  // The full text of the failure that a preset retries.
  int retries_ = 0;
};
