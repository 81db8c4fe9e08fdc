#include "engine/core/passwords.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::size_t kNowhere = std::string_view::npos;

}  // namespace

PasswordMask::PasswordMask(std::vector<std::string> passwords) : passwords_(std::move(passwords)) {
  std::erase(passwords_, std::string{});
  std::ranges::sort(passwords_, [](const std::string& one, const std::string& other) {
    return one.size() != other.size() ? one.size() > other.size() : one < other;
  });
  // Not std::ranges::unique, which clang 14 cannot compile with the GNU library of Debian 12.
  passwords_.erase(std::unique(passwords_.begin(), passwords_.end()), passwords_.end());
}

std::string PasswordMask::Hide(std::string_view text) const {
  if (passwords_.empty()) return std::string{text};
  std::string told;
  HideInto(text, /*whole=*/true, told);
  return told;
}

std::size_t PasswordMask::HideInto(std::string_view text, bool whole, std::string& told) const {
  told.reserve(told.size() + text.size());
  // Where each password is next found; found again only once the search has passed that place.
  std::vector<std::size_t> next(passwords_.size());
  for (std::size_t i = 0; i < passwords_.size(); ++i) next[i] = text.find(passwords_[i]);

  std::size_t from = 0;
  std::size_t held = whole ? text.size() : HeldFrom(text, from);
  for (;;) {
    std::size_t at = kNowhere;
    std::size_t length = 0;
    for (std::size_t i = 0; i < passwords_.size(); ++i) {
      if (next[i] < from) next[i] = text.find(passwords_[i], from);
      if (next[i] < at) {
        at = next[i];
        length = passwords_[i].size();
      }
    }
    if (at >= held) break;
    told.append(text.substr(from, at - from)).append(kHiddenPassword);
    from = at + length;
    if (from > held) held = HeldFrom(text, from);
  }
  told.append(text.substr(from, held - from));
  return held;
}

// The first place, not before `from`, where the rest of the text begins a longer password.
std::size_t PasswordMask::HeldFrom(std::string_view text, std::size_t from) const {
  const std::size_t longest = passwords_.empty() ? 0 : passwords_.front().size();
  if (text.size() >= longest) from = std::max(from, text.size() - longest + 1);
  for (; from < text.size(); ++from) {
    const std::string_view rest = text.substr(from);
    for (const std::string& password : passwords_) {
      if (password.size() > rest.size() && password.starts_with(rest)) return from;
    }
  }
  return text.size();
}

std::string PasswordMask::Stream::Pass(std::string_view piece) {
  if (mask_.passwords_.empty()) return std::string{piece};
  held_.append(piece);
  std::string told;
  held_.erase(0, mask_.HideInto(held_, /*whole=*/false, told));
  return told;
}

std::string PasswordMask::Stream::End() {
  std::string told = mask_.Hide(held_);
  held_.clear();
  return told;
}
