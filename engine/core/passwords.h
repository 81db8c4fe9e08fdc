// How passwords are kept out of logs, dialogs, reports and the journal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Stands in for a password wherever people or files can see it.
inline constexpr char kHiddenPassword[] = "******";

// What an expansion makes of passwords: shown in a text that is used, hidden in one that is told.
enum class Passwords { kHidden, kShown };

// A text that may hold a password, with its form for logs and messages.
struct SensitiveText {
  std::string value;
  std::string for_log;

  // A file that receives such a text is for its owner's eyes alone.
  bool HoldsPassword() const { return value != for_log; }

  // The form in which the files that the text names are judged before a program is given it: the
  // one for messages, since a refusal names what it judged, without the marks of its passwords,
  // which name no file (a mark would be a pattern of every name in the working folder).
  std::string ForJudging() const {
    if (for_log.empty() || !HoldsPassword()) return value;
    std::string judged = for_log;
    constexpr std::size_t kMarkSize = sizeof kHiddenPassword - 1;
    for (std::size_t at = judged.find(kHiddenPassword); at != std::string::npos;
         at = judged.find(kHiddenPassword, at)) {
      judged.erase(at, kMarkSize);
    }
    return judged;
  }
};

// A word from a command line or an environment as messages and logs may tell it: "NAME=******" for
// an assignment, an option as it stands, and any other word hidden, since it may be the value that
// belonged to a mistyped option.
inline std::string HideAssignedValue(std::string_view word) {
  const std::size_t equals = word.find('=');
  if (equals != std::string_view::npos) {
    return std::string{word.substr(0, equals + 1)} + kHiddenPassword;
  }
  return word.starts_with('-') ? std::string{word} : kHiddenPassword;
}

// Replaces known passwords by kHiddenPassword in texts that someone else may read, also in a text
// that comes in pieces, such as a program's output. Occurrences are hidden from the left; where two
// passwords begin at one place, the longer is hidden. Bytes around them stay as they were.
class PasswordMask {
 public:
  // Empty passwords hide nothing.
  explicit PasswordMask(std::vector<std::string> passwords = {});

  std::string Hide(std::string_view text) const;

  // One text that comes in pieces. The mask must outlive it.
  class Stream {
   public:
    explicit Stream(const PasswordMask& mask) : mask_(mask) {}

    // What can be told once `piece` has followed the earlier ones. An end that could begin a
    // password is held back, never more than the longest password less one byte.
    std::string Pass(std::string_view piece);
    // What was held back, once the text has ended. The stream may then begin a new text.
    std::string End();

   private:
    const PasswordMask& mask_;
    std::string held_;
  };

 private:
  // Appends `text` to `told` with the passwords hidden, up to the first place that could begin a
  // password that runs on past the text's end, unless the text is `whole`. Gives where it stopped.
  std::size_t HideInto(std::string_view text, bool whole, std::string& told) const;
  std::size_t HeldFrom(std::string_view text, std::size_t from) const;

  std::vector<std::string> passwords_;  // Longest first.
};
