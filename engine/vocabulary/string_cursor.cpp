#include "engine/vocabulary/string_cursor.h"

#include "engine/core/exception.h"

namespace {

constexpr ResultModule kCursor{3};
constexpr ResultCode kNextPastEnd = kCursor.Error(1);
constexpr ResultCode kSetPastEnd = kCursor.Error(2);
constexpr ResultCode kAdvancePastEnd = kCursor.Error(3);

std::size_t Within(std::string_view text, std::size_t position, ResultCode failure) {
  if (position >= text.size())
    throw ZORInsError::Exception("Unexpected end of expression.", failure);
  return position;
}

}  // namespace

void ZORInsStringCursor::Next() { position_ = Within(text_, position_ + 1, kNextPastEnd); }

void ZORInsStringCursor::SetPos(std::size_t position) {
  position_ = Within(text_, position, kSetPastEnd);
}

void ZORInsStringCursor::Advance(std::size_t count) {
  position_ = Within(text_, position_ + count, kAdvancePastEnd);
}

void ZORInsStringCursor::Skip(std::size_t count) {
  if (count < Rest().size()) {
    position_ += count;
  } else {
    SetToEnd();
  }
}
