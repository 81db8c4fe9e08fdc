// The cursor with which conditions and caret functions are read.
#pragma once

#include <cstddef>
#include <string_view>

// Next, SetPos and Advance demand a character at their destination, and otherwise throw
// ZORInsError::Exception "Unexpected end of expression.". The text must outlive the cursor.
class ZORInsStringCursor {
 public:
  static constexpr std::size_t kNotFound = std::string_view::npos;

  explicit ZORInsStringCursor(std::string_view text) : text_(text) {}

  std::size_t GetPos() const { return position_; }
  bool IsAtEnd() const { return position_ >= text_.size(); }

  // Not at the end.
  char Current() const { return text_[position_]; }
  std::string_view Rest() const { return text_.substr(position_); }
  // Up to the index `end`, or all the rest for kNotFound.
  std::string_view SubstringTo(std::size_t end) const { return Rest().substr(0, end - position_); }
  bool StartsWith(std::string_view prefix) const { return Rest().starts_with(prefix); }
  // Both give an index into the whole text.
  std::size_t Find(char wanted) const { return text_.find(wanted, position_); }
  std::size_t FindFirstOf(std::string_view set) const {
    return text_.find_first_of(set, position_);
  }

  void Next();
  void SetPos(std::size_t position);
  void Advance(std::size_t count);

  void SetToEnd() { position_ = text_.size(); }
  // Like Advance, but may arrive at the end.
  void Skip(std::size_t count);

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};
