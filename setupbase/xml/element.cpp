#include "setupbase/xml/element.h"

#include <algorithm>

namespace XML {
namespace {

auto FindAttribute(auto& attributes, std::string_view name) {
  return std::ranges::find(attributes, name, &Element::Attribute::first);
}

// Erases the entry that a search found, if it found one.
bool EraseFound(auto& entries, auto found) {
  if (found == entries.end()) return false;
  entries.erase(found);
  return true;
}

auto IsElementNamed(std::string_view name) {
  return [name](const std::shared_ptr<Content>& node) {
    return node->GetType() == Content::kElement &&
           static_cast<const Element&>(*node).GetName() == name;
  };
}

std::string JoinTexts(std::span<const std::shared_ptr<Content>> content, auto get_text) {
  std::string joined;
  for (const auto& node : content) {
    if (node->GetType() == Content::kText) joined += (static_cast<const Text&>(*node).*get_text)();
  }
  return joined;
}

}  // namespace

namespace {

// Set once, before any tree is read, by the one program that asks for the marks.
bool recording_reads = false;

}  // namespace

bool IsBlank(std::string_view text) { return std::ranges::all_of(text, IsWhitespace); }

Element::Element(std::string name, std::vector<Attribute> attributes)
    : name_(std::move(name)), attributes_(std::move(attributes)) {}

std::shared_ptr<Element> Element::Create(std::string name) {
  return std::make_shared<Element>(std::move(name));
}

std::shared_ptr<Element> Element::CloneElement() const {
  auto copy = Create(name_);
  for (const auto& [name, value] : attributes_) copy->SetAttribute(name, value);
  for (const auto& node : content_) copy->AddChild(node->Clone());
  return copy;
}

bool Element::HasAttribute(std::string_view name) const {
  const auto found = FindAttribute(attributes_, name);
  if (found == attributes_.end()) return false;
  Note(found - attributes_.begin(), kRead);
  return true;
}

std::string Element::GetAttributeValue(std::string_view name, std::string_view fallback) const {
  const auto found = FindAttribute(attributes_, name);
  if (found == attributes_.end()) return std::string{fallback};
  Note(found - attributes_.begin(), kRead);
  return found->second;
}

std::vector<Element::Attribute> Element::GetAttributes() const {
  for (std::size_t index = 0; index < attributes_.size(); ++index) Note(index, kRead);
  return attributes_;
}

void Element::RecordReading() { recording_reads = true; }

void Element::Note(std::size_t index, Mark mark) const {
  if (!recording_reads) return;
  if (marks_.size() < attributes_.size()) marks_.resize(attributes_.size(), kUnread);
  marks_[index] = std::max<unsigned char>(marks_[index], mark);
}

bool Element::WasAttributeRead(std::size_t index) const {
  return index < marks_.size() && marks_[index] != kUnread;
}

bool Element::IsValueUnknown(std::size_t index) const {
  return index < marks_.size() && marks_[index] == kUnknownValue;
}

void Element::MarkUnknownValue(std::string_view name, std::string_view reason) const {
  const auto found = FindAttribute(attributes_, name);
  if (found == attributes_.end() || !recording_reads) return;
  const auto index = static_cast<std::size_t>(found - attributes_.begin());
  Note(index, kUnknownValue);
  if (reason.empty()) return;
  if (reasons_.size() <= index) reasons_.resize(index + 1);
  if (reasons_[index].empty()) reasons_[index] = reason;  // The first reader's reason stays.
}

std::string_view Element::GetUnknownValueReason(std::size_t index) const {
  return index < reasons_.size() ? std::string_view{reasons_[index]} : std::string_view{};
}

void Element::MarkRead() const {
  if (!recording_reads) return;
  GetAttributes();
  text_read_ = true;
  for (const auto& node : content_) {
    if (node->GetType() == kElement) static_cast<const Element&>(*node).MarkRead();
  }
}

void Element::SetAttribute(std::string_view name, std::string_view value) {
  if (const auto found = FindAttribute(attributes_, name); found != attributes_.end()) {
    found->second = value;
  } else {
    attributes_.emplace_back(name, value);
  }
}

void Element::SetAttribute(std::string_view name, const char* value) {
  SetAttribute(name, std::string_view{value});
}

void Element::SetAttribute(std::string_view name, bool value) {
  SetAttribute(name, value ? "true" : "false");
}

bool Element::RemoveAttribute(std::string_view name) {
  return EraseFound(attributes_, FindAttribute(attributes_, name));
}

void Element::AddChild(std::shared_ptr<Content> node) {
  if (node) content_.push_back(std::move(node));
}

std::list<std::shared_ptr<Content>> Element::GetContent() const {
  return {content_.begin(), content_.end()};
}

std::vector<std::shared_ptr<Element>> Element::GetChildren() const {
  std::vector<std::shared_ptr<Element>> children;
  for (const auto& node : content_) {
    if (node->GetType() == kElement) children.push_back(std::static_pointer_cast<Element>(node));
  }
  return children;
}

std::string Element::GetText() const {
  if (recording_reads) text_read_ = true;
  return JoinTexts(content_, &Text::GetText);
}

std::string Element::GetTextTrim() const {
  if (recording_reads) text_read_ = true;
  return JoinTexts(content_, &Text::GetTextTrim);
}

bool Element::RemoveChild(std::string_view name) {
  return EraseFound(content_, std::ranges::find_if(content_, IsElementNamed(name)));
}

bool Element::RemoveChildren(std::string_view name) {
  const std::string own_name{name};  // `name` may point into a child that is about to go.
  return std::erase_if(content_, IsElementNamed(own_name)) > 0;
}

bool Element::RemoveContent(const std::shared_ptr<Content>& node) {
  return EraseFound(content_, std::ranges::find(content_, node));
}

std::shared_ptr<Text> Text::Create(std::string text) {
  return std::make_shared<Text>(std::move(text));
}

std::shared_ptr<Content> Text::Clone() const { return Create(text_); }

std::string Text::GetTextTrim() const {
  std::string_view text = text_;
  while (!text.empty() && IsWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhitespace(text.back())) text.remove_suffix(1);
  return std::string{text};
}

std::shared_ptr<Comment> Comment::Create(std::string text) {
  return std::make_shared<Comment>(std::move(text));
}

std::shared_ptr<Content> Comment::Clone() const { return Create(text_); }

}  // namespace XML
