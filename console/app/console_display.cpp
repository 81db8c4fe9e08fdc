#include "console/app/console_display.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "console/app/screen.h"
#include "engine/controllers/groups/check_boxes.h"
#include "engine/controllers/groups/extra_content.h"
#include "engine/controllers/groups/radio_buttons.h"
#include "engine/controllers/groups/select_product.h"
#include "engine/controllers/status/finish.h"
#include "engine/controllers/status/info_panel.h"
#include "engine/controllers/status/progress_bar.h"
#include "engine/controllers/status/resume.h"
#include "engine/controllers/values/base_string.h"
#include "engine/controllers/values/boolean.h"
#include "engine/controllers/values/path.h"
#include "engine/controllers/values/port.h"
#include "engine/controllers/values/text.h"
#include "engine/core/ui/communication.h"
#include "engine/core/ui/modal_dialog.h"

namespace console {
namespace {

using PanelAnswer = ZORInsEnum::PanelAnswer;
using ZORInsEnum::ModalAnswer;

void PrintIndented(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) Print("  " + line);
}

// The items of the check-box panel or of the finish panel.
template <typename Panel>
std::vector<Page::Box> BoxesOfItems(Panel& panel) {
  std::vector<Page::Box> boxes;
  for (const ZORInsItemCheckBoxes& item : panel.GetItems()) {
    const int index = static_cast<int>(boxes.size());
    boxes.push_back({item.label, item.checked, item.fixed,
                     [&panel, index](bool ticked) { panel.Select(index, ticked); }});
  }
  return boxes;
}

// While "all" or "none" is ticked, it decides for the items.
std::vector<Page::Box> BoxesOf(ZORInsControllerCheckBoxes& panel) {
  const bool all = panel.HasSelectAll() && panel.GetSelectAll()->checked;
  const bool none = panel.HasSelectNone() && panel.GetSelectNone()->checked;
  std::vector<Page::Box> boxes = BoxesOfItems(panel);
  for (Page::Box& box : boxes) {
    if (box.fixed || !(all || none)) continue;
    box.ticked = all;
    box.fixed = true;
  }
  if (panel.HasSelectAll()) {
    boxes.push_back({panel.GetSelectAllLabel(), all, panel.GetSelectAll()->fixed,
                     [&panel](bool ticked) { panel.SelectAll(ticked); }});
  }
  if (panel.HasSelectNone()) {
    boxes.push_back({panel.GetSelectNoneLabel(), none, panel.GetSelectNone()->fixed,
                     [&panel](bool ticked) { panel.SelectNone(ticked); }});
  }
  return boxes;
}

std::vector<Page::Box> BoxesOf(ZORInsControllerSelectProduct& panel) {
  std::vector<Page::Box> boxes;
  for (const ZORInsItemSelectProduct& product : panel.GetItems()) {
    const int index = static_cast<int>(boxes.size());
    boxes.push_back({product.label, product.selected, product.fixed,
                     [&panel, index](bool ticked) { panel.Select(index, ticked); },
                     product.groupName});
  }
  // One heading over all of them would say nothing.
  if (!boxes.empty() && boxes.front().group == boxes.back().group) {
    for (Page::Box& box : boxes) box.group.clear();
  }
  return boxes;
}

PanelAnswer EditText(Page& page, ZORInsControllerBaseString& panel, Echo echo = Echo::kOn) {
  std::string text = panel.GetText();
  const PanelAnswer answer = page.AskText(text, echo);
  panel.SetText(std::move(text));
  return answer;
}

void PrintDialog(const ZORInsModalDialog& dialog) {
  PrintHeading(dialog.GetTitle());
  Print(dialog.GetMessage());
  if (dialog.DisplayStack()) {
    PrintIndented(dialog.GetUserStack());
    if (!dialog.GetTechStack().empty()) Print("Details:");
    PrintIndented(dialog.GetTechStack());
  }
  Print();
  int number = 0;
  for (const ModalAnswer answer : dialog.GetAnswers()) {
    Print("  " + std::to_string(++number) + ' ' + dialog.GetAnswerText(answer));
  }
}

// Neither Ctrl-C nor a script that has run out of answers may agree to what can be declined, such
// as removing an installation.
ModalAnswer AnswerAtEndOfInput(const ZORInsModalDialog& dialog) {
  if (WasInterrupted()) return ModalAnswer::Exit;
  if (std::ranges::find(dialog.GetAnswers(), ModalAnswer::Exit) == dialog.GetAnswers().end()) {
    return dialog.GetDefaultAnswer();
  }
  Print("The input has ended before this question was answered.");
  return ModalAnswer::Exit;
}

std::string DescribeUninstallation(const ZORInsCommunication& engine) {
  using enum ZORInsEnum::ReturnCode;
  switch (engine.returnCode) {
    case kSuccess:
      return "The uninstallation is complete.";
    case kCancelled:
      if (engine.cancelledPartWay) {
        return "The uninstallation has been cancelled part way, and may have removed some of the "
               "installed files already: run the same uninstallation (--uninst) again to finish "
               "it.";
      }
      return "The uninstallation has been cancelled.";
    default:
      if (engine.logFolder.empty())
        return "The uninstallation has failed: Errors.log among its logs tells why.";
      return "The uninstallation has failed: Errors.log in \"" + engine.logFolder + "\" tells why.";
  }
}

// What a run other than an uninstallation says when it ends cancelled. The kind of run is that of
// the command line, so an upgrade is an installation here.
std::string DescribeCancelledRun(ZORInsEnum::InstallMode mode) {
  using enum ZORInsEnum::InstallMode;
  switch (mode) {
    case Reconfig:
      return "The reconfiguration has been cancelled.";
    case SoftwareMgt:
      return "The operation on the installed software has been cancelled.";
    default:
      return "The installation has been cancelled.";
  }
}

ModalAnswer ReadAnswer(const ZORInsModalDialog& dialog) {
  const std::vector<ModalAnswer>& answers = dialog.GetAnswers();
  if (answers.empty()) return dialog.GetDefaultAnswer();
  const bool no_choice = answers.size() == 1;
  for (;;) {
    const std::optional<std::string> line = ReadLine(no_choice ? "Number [1] > " : "Number > ");
    if (!line) return AnswerAtEndOfInput(dialog);
    if (no_choice && line->empty()) return answers.front();
    if (const auto index = ParseChoice(*line, answers.size())) return answers[*index];
    Print("Type the number of one of the answers.");
  }
}

}  // namespace

ConsoleDisplay::ConsoleDisplay() { CatchSignals(); }

Page ConsoleDisplay::Open(ZORInsController& panel) {
  const std::string id = panel.GetControllerId();
  std::optional<std::string> preset;
  if (const char* value = std::getenv(("ZORAdmTUIValue_" + id).c_str())) {
    if (used_presets_.insert(id).second) preset = value;
  }
  progress_title_.clear();
  last_label_.clear();
  return Page{panel, *this, std::move(preset)};
}

PanelAnswer ConsoleDisplay::DisplayText(ZORInsControllerBaseString& panel, Echo echo) {
  Page page = Open(panel);
  return EditText(page, panel, echo);
}

PanelAnswer ConsoleDisplay::Display(ZORInsControllerEmail& panel) { return DisplayText(panel); }
PanelAnswer ConsoleDisplay::Display(ZORInsControllerJava& panel) { return DisplayText(panel); }
PanelAnswer ConsoleDisplay::Display(ZORInsControllerNumeric& panel) { return DisplayText(panel); }
PanelAnswer ConsoleDisplay::Display(ZORInsControllerPath& panel) { return DisplayText(panel); }
PanelAnswer ConsoleDisplay::Display(ZORInsControllerText& panel) { return DisplayText(panel); }
PanelAnswer ConsoleDisplay::Display(ZORInsControllerURL& panel) { return DisplayText(panel); }

PanelAnswer ConsoleDisplay::Display(ZORInsControllerPassword& panel) {
  return DisplayText(panel, Echo::kOff);
}

PanelAnswer ConsoleDisplay::Display(ZORInsControllerPort& panel) {
  Page page = Open(panel);
  PanelAnswer answer = EditText(page, panel);
  if (answer == PanelAnswer::kNext && panel.AskToCheckFreePort()) {
    bool check = panel.GetCheckFreePort();
    answer = page.AskYesNo(panel.GetCheckFreePortLabel(), check);
    panel.SetCheckFreePort(check);
  }
  return answer;
}

PanelAnswer ConsoleDisplay::Display(ZORInsControllerBoolean& panel) {
  bool yes = panel.GetValue();
  const PanelAnswer answer = Open(panel).AskYesNo(panel.GetCheckButtonLabel(), yes);
  panel.SetValue(yes);
  return answer;
}

PanelAnswer ConsoleDisplay::Display(ZORInsControllerExtraContent& panel) {
  Page page = Open(panel);
  PrintIndented(panel.GetExtraContent());
  Print(panel.GetSizeLabel());
  bool yes = panel.IsSelected();
  const PanelAnswer answer = page.AskYesNo(panel.GetExtraContentLabel(), yes);
  panel.Select(yes);
  return answer;
}

PanelAnswer ConsoleDisplay::Display(ZORInsControllerEULA& panel) {
  enum : std::size_t { kAgree, kRefuse };
  Page page = Open(panel);
  page.ShowDocument(panel.GetEULAText());
  for (;;) {
    std::size_t choice = panel.GetValue() ? kAgree : kRefuse;
    const PanelAnswer answer =
        page.AskChoice({panel.GetRadioLabelAgree(), panel.GetRadioLabelNotAgree()}, choice);
    panel.SetValue(choice == kAgree);
    if (answer != PanelAnswer::kNext || panel.IsNextButtonEnabled()) return answer;
    Print("The installation cannot go on unless you accept the licence.");
    page.DropPreset();
  }
}

PanelAnswer ConsoleDisplay::Display(ZORInsControllerRadioButtons& panel) {
  std::vector<std::string> labels;
  for (const ZORInsItemRadioButtons& item : panel.GetItems()) labels.push_back(item.label);
  std::size_t choice = panel.GetSelectedIndex();
  const PanelAnswer answer = Open(panel).AskChoice(labels, choice);
  panel.Select(static_cast<int>(choice));
  return answer;
}

PanelAnswer ConsoleDisplay::Display(ZORInsControllerCheckBoxes& panel) {
  return Open(panel).AskBoxes([&panel] { return BoxesOf(panel); });
}

PanelAnswer ConsoleDisplay::Display(ZORInsControllerSelectProduct& panel) {
  return Open(panel).AskBoxes([&panel] { return BoxesOf(panel); },
                              [&panel] { return panel.GetSizeLabel(); });
}

PanelAnswer ConsoleDisplay::Display(ZORInsControllerInfoPanel& panel) {
  return Open(panel).Confirm();
}

PanelAnswer ConsoleDisplay::Display(ZORInsControllerResume& panel) {
  Page page = Open(panel);
  // There it is the result of an operation; elsewhere, the last word before an installation.
  if (ZORInsCommunication::GetInstance().installMode == ZORInsEnum::InstallMode::SoftwareMgt) {
    page.PassAtEndOfInput();
  }
  Print();
  for (const std::string& text : panel.GetTexts()) Print(text);
  return page.Confirm();
}

PanelAnswer ConsoleDisplay::Display(ZORInsControllerFinish& panel) {
  Page page = Open(panel);
  page.PassAtEndOfInput();
  for (const std::string& line : panel.GetContent()) Print(line);
  return page.AskBoxes([&panel] { return BoxesOfItems(panel); });
}

void ConsoleDisplay::Exit() {
  progress_.Stop();
  const ZORInsCommunication& engine = ZORInsCommunication::GetInstance();
  if (engine.installMode == ZORInsEnum::InstallMode::Uninstall) {
    Print();
    Print(DescribeUninstallation(engine));
  } else if (engine.returnCode == ZORInsEnum::ReturnCode::kCancelled) {
    Print();
    Print(DescribeCancelledRun(engine.installMode));
  }
}

PanelAnswer ConsoleDisplay::Display(ZORInsControllerProgressBar& panel) {
  if (panel.IsShown()) {
    // Groups of actions that follow one another share a heading, which no label need repeat.
    const std::string title = panel.GetTitle();
    if (std::exchange(progress_title_, title) != title) {
      PrintHeading(title);
      last_label_ = title;
    }
    progress_.Start();
  }
  return PanelAnswer::kNext;
}

void ConsoleDisplay::ShowProgressLabel(const std::string& text) {
  // Actions without a label of their own all share one.
  if (text.empty() || std::exchange(last_label_, text) == text) return;
  const ProgressLine::Pause pause{progress_};
  Print(text);
}

void ConsoleDisplay::ShowProgressInfo(const std::string& text) {
  const ProgressLine::Pause pause{progress_};
  PrintIndented({text});
}

void ConsoleDisplay::AskModalDialog(const ZORInsModalDialog& dialog) {
  const ProgressLine::Pause pause{progress_};
  progress_title_.clear();
  PrintDialog(dialog);
  const ModalAnswer answer = ReadAnswer(dialog);
  if (dialog.AskForPath() && answer != ModalAnswer::Exit && answer != ModalAnswer::Abort) {
    ZORInsCommunication::GetInstance().modalAnswerText = ReadLine("Folder > ").value_or("");
  }
  dialog.GiveModalAnswer(answer);
}

}  // namespace console
