#include "console/app/page.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "console/app/screen.h"
#include "engine/controllers/controller.h"
#include "engine/core/msg_catalog.h"
#include "engine/core/passwords.h"
#include "engine/core/result_code.h"
#include "engine/core/ui/communication.h"
#include "engine/core/ui/display.h"
#include "engine/core/ui/modal_dialog.h"
#include "setupbase/text/strings.h"

namespace console {
namespace {

using PanelAnswer = ZORInsEnum::PanelAnswer;
using ZORInsEnum::ModalAnswer;

constexpr ResultModule kConsole{15};
constexpr char kBack[] = "!b";
constexpr char kQuit[] = "!q";
constexpr char kClear[] = "!c";

std::string Numbered(std::size_t index, std::size_t count) {
  std::string number = std::to_string(index + 1);
  number.insert(0, 2 + std::to_string(count).size() - number.size(), ' ');
  return number + ' ';
}

std::optional<bool> ParseYesNo(const std::string& text) {
  for (const char* yes : {"y", "Y", "yes", "Yes", "true"}) {
    if (text == yes) return true;
  }
  for (const char* no : {"n", "N", "no", "No", "false"}) {
    if (text == no) return false;
  }
  return std::nullopt;
}

void PrintBoxes(const std::vector<Page::Box>& boxes) {
  Print();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Page::Box& box = boxes[i];
    if (!box.group.empty() && (i == 0 || boxes[i - 1].group != box.group)) Print(box.group);
    Print(Numbered(i, boxes.size()) + (box.ticked ? "[x] " : "[ ] ") + box.label +
          (box.fixed ? " (cannot be changed)" : ""));
  }
}

// Returns false when one of the numbers was refused.
bool ToggleBoxes(std::vector<Page::Box>& boxes, std::string numbers) {
  bool all_taken = true;
  std::ranges::replace(numbers, ',', ' ');
  for (const std::string& number : ZORInsString::Split(numbers, ' ', /*keep_empty=*/false)) {
    const std::optional<std::size_t> index = ParseChoice(number, boxes.size());
    if (!index) {
      Print("There is no entry " + number + '.');
    } else if (Page::Box& box = boxes[*index]; box.fixed) {
      Print("Entry " + number + " cannot be changed.");
    } else {
      box.ticked = !box.ticked;
      box.tick(box.ticked);
      continue;
    }
    all_taken = false;
  }
  return all_taken;
}

}  // namespace

std::optional<std::size_t> ParseChoice(std::string_view text, std::size_t count) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  while (text.ends_with(' ')) text.remove_suffix(1);
  std::size_t number = 0;
  const char* const end = text.data() + text.size();
  if (std::from_chars(text.data(), end, number).ptr != end) return std::nullopt;
  if (number < 1 || number > count) return std::nullopt;
  return number - 1;
}

Page::Page(ZORInsController& panel, ZORInsDisplay& display, std::optional<std::string> preset)
    : panel_{panel}, display_{display}, preset_{std::move(preset)} {
  PrintHeading(panel.GetTitle());
  const std::vector<std::string> labels = panel.GetLabels();
  if (labels.empty()) Print(panel.GetControllerId());
  for (const std::string& label : labels) Print(label);
}

void Page::ShowDocument(const std::string& text) const {
  // The first screen shares its rows with the heading, and each one with the prompt.
  constexpr std::size_t kReservedRows = 6;
  const std::size_t page_rows = std::max(ScreenRows(), 2 * kReservedRows) - kReservedRows;
  const bool paged = IsKeyboardATerminal() && IsScreenATerminal() && !preset_;
  std::size_t printed = 0;
  Print();
  for (const std::string& line : Wrap(text, ScreenColumns())) {
    if (paged && printed != 0 && printed % page_rows == 0) {
      const auto reply = ReadLine("-- More: Enter goes on, q skips the rest -- ");
      if (!reply || *reply == "q" || *reply == kQuit || *reply == kBack) return;
    }
    Write(line + '\n');
    ++printed;
  }
}

PanelAnswer Page::Confirm() {
  for (;;) {
    const Reply reply = Ask("> ");
    if (const auto* left = std::get_if<PanelAnswer>(&reply)) return *left;
    if (std::get<std::string>(reply).empty()) return PanelAnswer::kNext;
    Print("Press Enter alone to go on.");
  }
}

PanelAnswer Page::AskText(std::string& text, Echo echo) {
  for (;;) {
    const std::string shown{echo == Echo::kOn ? std::string_view{text} : kHiddenPassword};
    const Reply reply = Ask(text.empty() ? "> " : '[' + shown + "] > ", echo);
    if (const auto* left = std::get_if<PanelAnswer>(&reply)) return *left;
    const std::string& line = std::get<std::string>(reply);
    if (line == kClear && panel_.AllowClear()) {
      text.clear();
      continue;
    }
    if (!line.empty()) text = line;
    return PanelAnswer::kNext;
  }
}

PanelAnswer Page::AskYesNo(const std::string& question, bool& yes) {
  Print();
  Print(question);
  for (;;) {
    const Reply reply = Ask(yes ? "y or n [y] > " : "y or n [n] > ");
    if (const auto* left = std::get_if<PanelAnswer>(&reply)) return *left;
    const std::string& line = std::get<std::string>(reply);
    if (const std::optional<bool> answer = line.empty() ? yes : ParseYesNo(line)) {
      yes = *answer;
      return PanelAnswer::kNext;
    }
    Print("Type y for yes or n for no.");
    DropPreset();
  }
}

PanelAnswer Page::AskChoice(const std::vector<std::string>& labels, std::size_t& chosen) {
  Print();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    Print(Numbered(i, labels.size()) + (i == chosen ? "(*) " : "( ) ") + labels[i]);
  }
  for (;;) {
    const Reply reply = Ask("Number [" + std::to_string(chosen + 1) + "] > ");
    if (const auto* left = std::get_if<PanelAnswer>(&reply)) return *left;
    const std::string& line = std::get<std::string>(reply);
    if (const auto index = line.empty() ? chosen : ParseChoice(line, labels.size())) {
      chosen = *index;
      return PanelAnswer::kNext;
    }
    Print("Type a number from 1 to " + std::to_string(labels.size()) + '.');
    DropPreset();
  }
}

PanelAnswer Page::AskBoxes(const std::function<std::vector<Box>()>& list,
                           const std::function<std::string()>& footer) {
  for (;;) {
    std::vector<Box> boxes = list();
    if (boxes.empty()) return Confirm();
    PrintBoxes(boxes);
    if (footer) Print(footer());
    const Reply reply = Ask("Numbers to tick or clear > ");
    if (const auto* left = std::get_if<PanelAnswer>(&reply)) return *left;
    if (std::get<std::string>(reply).empty()) return PanelAnswer::kNext;
    if (!ToggleBoxes(boxes, std::get<std::string>(reply))) DropPreset();
  }
}

Page::Reply Page::Ask(const std::string& prompt, Echo echo) {
  if (!std::exchange(hint_shown_, true)) {
    Print();
    Print(panel_.GetLastLine({kBack, kQuit, kClear}));
  }
  for (;;) {
    const std::optional<std::string> line = NextLine(prompt, echo);
    if (!line) return LeaveAtEndOfInput();
    if (*line == kBack) {
      if (panel_.IsBackButtonEnabled()) return PanelAnswer::kBack;
      Print("There is no going back from here.");
    } else if (*line == kQuit) {
      if (!panel_.AllowQuit()) {
        Print("The run is over: press Enter to end it.");
      } else if (ConfirmQuit()) {
        return PanelAnswer::kQuit;
      }
    } else {
      return *line;
    }
  }
}

std::optional<std::string> Page::NextLine(const std::string& prompt, Echo echo) {
  if (!preset_) return ReadLine(prompt, echo);
  Write(prompt + (echo == Echo::kOn ? *preset_ : "") + '\n');
  return std::exchange(*preset_, {});
}

PanelAnswer Page::LeaveAtEndOfInput() const {
  if (!quits_at_end_of_input_) return PanelAnswer::kNext;
  Print(WasInterrupted() ? "Interrupted."
                         : "The input has ended before this panel was answered. To run without "
                           "panels, use --silent and an answers file.");
  ZORInsCommunication::GetInstance().returnCode = ZORInsEnum::ReturnCode::kCancelled;
  return PanelAnswer::kQuit;
}

bool Page::ConfirmQuit() const {
  ZORInsCommunication& engine = ZORInsCommunication::GetInstance();
  display_.ShowModalDialog({kEngineCatalog,
                            engine.GetExitPopUpKey(),
                            kConsole.Success(),
                            {ModalAnswer::Ignore, ModalAnswer::Exit},
                            /*show_stacks=*/false});
  // Left on the channel, this answer would settle the engine's next dialog.
  return engine.modalChannel.Wait() == ModalAnswer::Exit;
}

}  // namespace console
