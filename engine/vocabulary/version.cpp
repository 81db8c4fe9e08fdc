#include "engine/vocabulary/version.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <utility>

ZORInsVersion::ZORInsVersion(std::string text) : text_(std::move(text)) {
  std::size_t start = 0;
  do {
    const std::size_t end = std::min(text_.find('.', start), text_.size());
    const std::string part = text_.substr(start, end - start);
    char* rest = nullptr;
    errno = 0;
    numbers_.push_back(std::strtoull(part.c_str(), &rest, 10));
    if (errno == ERANGE) throw std::runtime_error{"Version element too long: " + part};
    if (rest == part.c_str()) throw std::runtime_error{"Failed to parse version: " + text_};
    start = end + 1;
  } while (start < text_.size());
}

std::optional<ZORInsVersion> ZORInsVersion::Parse(std::string text) {
  try {
    return ZORInsVersion{std::move(text)};
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

std::weak_ordering ZORInsVersion::operator<=>(const ZORInsVersion& other) const {
  for (std::size_t index = 0; index < std::max(numbers_.size(), other.numbers_.size()); ++index) {
    if (Get(index) != other.Get(index)) return Get(index) <=> other.Get(index);
  }
  return std::weak_ordering::equivalent;
}
