#include "system/paths/match.h"

#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Follows every way of matching at once, so that many asterisks cost no backtracking.
class WildcardMatcher {
 public:
  WildcardMatcher(std::string_view text, bool ignore_case)
      : text_{text}, ignore_case_{ignore_case}, reached_(text.size() + 1) {
    reached_.front() = true;
  }

  bool Matches(std::string_view pattern) {
    while (!pattern.empty()) {
      if (reached_.back() && pattern.find_first_not_of('*') == pattern.npos) return true;
      if (TakePrefix(pattern, "**")) {
        if (pattern.empty()) {
          AcceptRun([](char) { return true; });
        } else if (TakePrefix(pattern, "/")) {
          AcceptFolders();
        } else {
          return false;
        }
      } else if (TakePrefix(pattern, "*")) {
        AcceptRun([](char c) { return !IsSeparator(c); });
      } else if (TakePrefix(pattern, "?")) {
        AcceptOne([](char c) { return !IsSeparator(c); });
      } else if (TakePrefix(pattern, "/")) {
        AcceptOne(IsSeparator);
      } else if (TakePrefix(pattern, "[")) {
        if (!AcceptSet(pattern)) return false;
      } else {
        AcceptLiteral(pattern);
      }
    }
    return reached_.back();
  }

 private:
  int Fold(char c) const {
    const auto byte = static_cast<unsigned char>(c);
    return ignore_case_ ? std::tolower(byte) : byte;
  }

  void AcceptOne(auto accepts) {
    for (std::size_t i = text_.size(); i > 0; --i) {
      reached_[i] = reached_[i - 1] && accepts(text_[i - 1]);
    }
    reached_.front() = false;
  }

  void AcceptRun(auto accepts) {
    for (std::size_t i = 0; i < text_.size(); ++i) {
      if (reached_[i] && accepts(text_[i])) reached_[i + 1] = true;
    }
  }

  // Whole folders, each with the separator behind it, or none.
  void AcceptFolders() {
    bool is_reached = false;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      is_reached = is_reached || reached_[i];
      if (is_reached && IsSeparator(text_[i])) reached_[i + 1] = true;
    }
  }

  void AcceptLiteral(std::string_view& pattern) {
    if (pattern.size() > 1) TakePrefix(pattern, "\\");
    AcceptOne([&](char c) { return Fold(c) == Fold(pattern.front()); });
    pattern.remove_prefix(1);
  }

  // `pattern` stands behind the opening bracket. False when the set is not closed.
  bool AcceptSet(std::string_view& pattern) {
    const bool negated = TakePrefix(pattern, "!") || TakePrefix(pattern, "^");
    const std::size_t close = pattern.find(']');
    if (close == pattern.npos) return false;
    const std::string_view set = pattern.substr(0, close);
    pattern.remove_prefix(close + 1);
    AcceptOne([&](char c) { return !IsSeparator(c) && IsInSet(c, set) != negated; });
    return true;
  }

  bool IsInSet(char c, std::string_view set) const {
    while (!set.empty()) {
      const std::size_t last = set.size() > 2 && set[1] == '-' ? 2 : 0;
      if (Fold(set.front()) <= Fold(c) && Fold(c) <= Fold(set[last])) return true;
      set.remove_prefix(last + 1);
    }
    return false;
  }

  std::string_view text_;
  bool ignore_case_;
  std::vector<bool> reached_;  // Whether the pattern so far matches the first i bytes.
};

// The part of the text that the pattern speaks of.
std::string_view Subject(const char* pattern, const char* whole_text) {
  std::string_view text = whole_text;
  if (pattern[0] == '/') {
    while (text.size() > 1 && text[0] == '.' && IsSeparator(text[1])) text.remove_prefix(2);
    if (!text.empty() && IsSeparator(text[0])) text.remove_prefix(1);
    return text;
  }
  if (std::strchr(pattern, '/')) {
    const char* occurrence = strcasestr(whole_text, pattern);
    return occurrence ? occurrence : whole_text;
  }
  std::size_t separator = text.rfind('/');
  if (separator == text.npos) separator = text.rfind('\\');
  return separator == text.npos ? text : text.substr(separator + 1);
}

int Match(const char* pattern, const char* text, bool ignore_case) {
  if (!pattern || !text) return -1;
  WildcardMatcher matcher{Subject(pattern, text), ignore_case};
  return matcher.Matches(pattern[0] == '/' ? pattern + 1 : pattern) ? 0 : -1;
}

}  // namespace

int ZORSysMatch(const char* pattern, const char* text) { return Match(pattern, text, false); }
int ZORSysMatchNoCase(const char* pattern, const char* text) { return Match(pattern, text, true); }
