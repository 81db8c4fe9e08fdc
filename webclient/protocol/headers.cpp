#include "webclient/protocol/headers.h"

#include <algorithm>

#include "webclient/base/text.h"
#include "webclient/constants.h"
#include "webclient/results.h"

namespace http {
namespace {

bool HasName(std::string_view line, std::string_view name) {
  return line.size() > name.size() && line[name.size()] == ':' &&
         EqualsIgnoringCase(line.substr(0, name.size()), name);
}

std::string_view ValueOf(std::string_view line) {
  TakeUntil(line, ':');
  return TrimBlanks(line);
}

// Adds the value of `added` to the first line of `block` with exactly its name, if there is one.
bool JoinToNamesake(std::string_view added, std::string_view separator, std::string& block) {
  const std::size_t colon = added.find(':');
  if (colon == std::string_view::npos) return false;
  for (std::string_view rest = block; !rest.empty();) {
    const std::string_view line = TakeLine(rest);
    if (!line.starts_with(added.substr(0, colon + 1))) continue;
    block.insert(line.data() + line.size() - block.data(),
                 std::string{separator}.append(ValueOf(added)));
    return true;
  }
  return false;
}

}  // namespace

std::vector<std::string_view> HeaderValues(std::string_view block, std::string_view name) {
  std::vector<std::string_view> values;
  while (!block.empty()) {
    const std::string_view line = TakeLine(block);
    if (HasName(line, name)) values.push_back(ValueOf(line));
  }
  return values;
}

std::optional<std::string_view> HeaderValue(std::string_view block, std::string_view name) {
  const std::vector<std::string_view> values = HeaderValues(block, name);
  if (values.empty()) return std::nullopt;
  return values.front();
}

bool HeaderMentions(std::string_view block, std::string_view name, std::string_view word) {
  return std::ranges::any_of(HeaderValues(block, name), [&](std::string_view value) {
    return Contains(ToLower(value), word);
  });
}

void RemoveHeader(std::string& block, std::string_view name) {
  std::string kept;
  for (std::string_view rest = block; !rest.empty();) {
    const std::string_view line = TakeLine(rest);
    if (!HasName(line, name)) kept.append(line).append(kLineEnd);
  }
  block = std::move(kept);
}

HRESULT AddHeaders(std::string_view text, unsigned mode, std::string& block) {
  constexpr std::size_t kLongestName = 127;
  if (const std::size_t blank_line = text.find("\r\n\r\n"); blank_line != std::string_view::npos)
    text = text.substr(0, blank_line + kLineEnd.size());
  if (text.size() <= kLineEnd.size() || !text.ends_with(kLineEnd)) return kInvalidArgument;

  std::string_view rest = text;
  if (TakeLine(rest).find(':') > kLongestName) return kInvalidHeader;
  if (!(mode & (kJoinWithSemicolon | kJoinWithComma))) return kInvalidHeaderMode;

  // Lines of one text are not joined to each other: two Cookie lines must not become one.
  const std::string_view separator = mode & kJoinWithSemicolon ? "; " : ", ";
  std::string appended;
  for (rest = text; !rest.empty();) {
    const std::string_view line = TakeLine(rest);
    if (!JoinToNamesake(line, separator, block)) appended.append(line).append(kLineEnd);
  }
  block += appended;
  return kOk;
}

}  // namespace http

void ZORArchKeyToLower(char* headers) {
  std::string_view rest = headers;
  if (http::Contains(rest, "\n")) http::TakeLine(rest);
  while (!rest.empty()) {
    char* const name = headers + (rest.data() - headers);
    const std::size_t colon = http::TakeLine(rest).find(':');
    if (colon == std::string_view::npos) continue;
    for (std::size_t i = 0; i < colon; ++i) ZORSysArchCharLower(name + i);
  }
}
