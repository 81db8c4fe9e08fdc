// The engine's panels, dialogs and progress in a text console.
#pragma once

#include <set>
#include <string>

#include "console/app/page.h"
#include "console/app/progress_line.h"
#include "engine/core/ui/display.h"

class ZORInsControllerBaseString;

namespace console {

// Pages follow one another like a conversation, so that the terminal's history keeps them all.
class ConsoleDisplay final : public ZORInsDisplay {
 public:
  ConsoleDisplay();

  PanelAnswer Display(ZORInsControllerBoolean& panel) override;
  PanelAnswer Display(ZORInsControllerCheckBoxes& panel) override;
  PanelAnswer Display(ZORInsControllerEmail& panel) override;
  PanelAnswer Display(ZORInsControllerEULA& panel) override;
  PanelAnswer Display(ZORInsControllerExtraContent& panel) override;
  PanelAnswer Display(ZORInsControllerFinish& panel) override;
  PanelAnswer Display(ZORInsControllerInfoPanel& panel) override;
  PanelAnswer Display(ZORInsControllerJava& panel) override;
  PanelAnswer Display(ZORInsControllerNumeric& panel) override;
  PanelAnswer Display(ZORInsControllerPassword& panel) override;
  PanelAnswer Display(ZORInsControllerPath& panel) override;
  PanelAnswer Display(ZORInsControllerPort& panel) override;
  PanelAnswer Display(ZORInsControllerProgressBar& panel) override;
  PanelAnswer Display(ZORInsControllerRadioButtons& panel) override;
  PanelAnswer Display(ZORInsControllerResume& panel) override;
  PanelAnswer Display(ZORInsControllerSelectProduct& panel) override;
  PanelAnswer Display(ZORInsControllerText& panel) override;
  PanelAnswer Display(ZORInsControllerURL& panel) override;

  void Clear() override { progress_.Stop(); }
  // An uninstallation has no finish panel, so this says how it has ended.
  void Exit() override;
  void ShowProgressInfo(const std::string& text) override;
  void ShowProgressLabel(const std::string& text) override;

 private:
  void AskModalDialog(const ZORInsModalDialog& dialog) override;

  Page Open(ZORInsController& panel);
  PanelAnswer DisplayText(ZORInsControllerBaseString& panel, Echo echo = Echo::kOn);

  ProgressLine progress_;
  std::string progress_title_;  // Empty once another heading has followed it.
  std::string last_label_;
  // A preset answers its panel once, so that a refused value cannot loop.
  std::set<std::string> used_presets_;
};

}  // namespace console
