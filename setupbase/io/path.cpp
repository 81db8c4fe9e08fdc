#include "setupbase/io/path.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "setupbase/text/strings.h"

namespace ZORInsIO {
namespace {

void StripQuotes(std::string& text) {
  if (text.empty() || text.front() != text.back()) return;
  // A lone apostrophe counts as a pair; a lone double quote does not.
  if (text.front() == '\'' || (text.front() == '"' && text.size() > 1)) {
    text.pop_back();
    text.erase(0, 1);
  }
}

std::string Normalize(std::string text) {
  StripQuotes(text);
  std::ranges::replace(text, Path::AltSepC, Path::SepC);
  return Path::TidySeparators(std::move(text));
}

std::string Climb(std::ptrdiff_t levels) {
  std::string way;
  for (; levels > 0; --levels) way += "../";
  return way;
}

}  // namespace

Path::Path(std::string text) : text_{Normalize(std::move(text))} {}

std::string Path::GetRoot() const { return IsAbsolute() ? Sep : ""; }

std::string Path::GetSubPath() const { return text_.substr(IsAbsolute() ? 1 : 0); }

Path Path::GetParent() const {
  const std::size_t separator = text_.rfind(SepC);
  if (separator == std::string::npos || text_ == Sep) return {};
  return Path{separator == 0 ? Sep : text_.substr(0, separator)};
}

std::string Path::GetFileName() const { return text_.substr(text_.rfind(SepC) + 1); }

Path Path::operator+(const std::string& component) const {
  Path joined{*this};
  joined.Append(component);
  return joined;
}

void Path::Append(const std::string& component) {
  // Two empty texts must not add up to the root folder.
  if (!component.empty()) text_ = Normalize(text_ + SepC + component);
}

Path& Path::operator+=(const std::string& component) {
  Append(component);
  return *this;
}

Path Path::Resolve(const Path& other) const { return other.IsAbsolute() ? other : *this + other; }

Path Path::Relativize(const Path& other) const {
  if (other.IsEmpty() || IsAbsolute() != other.IsAbsolute()) return {};
  if (!IsAbsolute()) return Path{Climb(std::ranges::count(text_, SepC) + 1) + other.text_};

  const auto from = ZORInsString::Split(text_, SepC, /*keep_empty=*/false);
  const auto to = ZORInsString::Split(other.text_, SepC, /*keep_empty=*/false);
  const auto [from_rest, to_rest] = std::ranges::mismatch(from, to);
  std::string way = Climb(from.end() - from_rest);
  for (auto name = to_rest; name != to.end(); ++name) way += *name + SepC;
  return Path{std::move(way)};
}

std::string Path::CleanPath(const std::string& text) { return Normalize(text); }

std::string Path::TidySeparators(std::string text) {
  const auto doubled = [](char a, char b) { return a == SepC && b == SepC; };
  text.erase(std::unique(text.begin(), text.end(), doubled), text.end());
  if (text.size() > 1 && text.back() == SepC) text.pop_back();
  return text;
}

std::string Path::NormalizePathSeparator(const std::string& text) {
  std::string result = text;
  std::ranges::replace(result, AltSepC, SepC);
  return result;
}

std::string Path::NormalizeConcatSeparator(const std::string& text) {
  std::string result = text;
  std::ranges::replace(result, AltConcatSepC, ConcatSepC);
  return result;
}

}  // namespace ZORInsIO
