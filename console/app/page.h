// The conversation about one panel, whatever its type.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/app/keyboard.h"
#include "engine/core/enums.h"

class ZORInsController;
class ZORInsDisplay;

namespace console {

// The number in `text`, counted from 1, as an index below `count`.
std::optional<std::size_t> ParseChoice(std::string_view text, std::size_t count);

// Construction prints the panel's title and labels. Each question then deals with Back, Quit and
// the end of the input, and returns kNext once it has its answer.
class Page {
 public:
  using PanelAnswer = ZORInsEnum::PanelAnswer;

  // One line of a list in which several can be ticked.
  struct Box {
    std::string label;
    bool ticked = false;
    bool fixed = false;
    std::function<void(bool)> tick;
    std::string group = {};
  };

  // `preset` stands for the first typed line; it is followed by empty ones.
  Page(ZORInsController& panel, ZORInsDisplay& display, std::optional<std::string> preset);

  // The panel only reports what has happened: the end of the input passes it instead of quitting.
  void PassAtEndOfInput() { quits_at_end_of_input_ = false; }

  // Turns to the keyboard, because the preset led nowhere.
  void DropPreset() { preset_.reset(); }

  // Shows a long text one screenful at a time.
  void ShowDocument(const std::string& text) const;

  PanelAnswer Confirm();
  // In each of these, an empty line keeps the value as it is.
  PanelAnswer AskText(std::string& text, Echo echo = Echo::kOn);
  PanelAnswer AskYesNo(const std::string& question, bool& yes);
  PanelAnswer AskChoice(const std::vector<std::string>& labels, std::size_t& chosen);
  // `list` is asked again after each change, and so is `footer` for a line below the boxes.
  PanelAnswer AskBoxes(const std::function<std::vector<Box>()>& list,
                       const std::function<std::string()>& footer = {});

 private:
  // A typed line, or the way in which the administrator left the panel.
  using Reply = std::variant<std::string, PanelAnswer>;

  Reply Ask(const std::string& prompt, Echo echo = Echo::kOn);
  std::optional<std::string> NextLine(const std::string& prompt, Echo echo);
  PanelAnswer LeaveAtEndOfInput() const;
  bool ConfirmQuit() const;

  ZORInsController& panel_;
  ZORInsDisplay& display_;
  std::optional<std::string> preset_;
  bool quits_at_end_of_input_ = true;
  bool hint_shown_ = false;
};

}  // namespace console
