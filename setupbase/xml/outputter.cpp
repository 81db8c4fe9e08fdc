#include "setupbase/xml/outputter.h"

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string_view>
#include <vector>

#include "setupbase/xml/entities.h"

namespace XML {
namespace {

constexpr char kDeclaration[] = R"(<?xml version="1.0" encoding="UTF-8"?>)";

void AppendEscaped(std::string_view text, std::string& out) {
  for (const char byte : text) {
    const auto entity = std::ranges::find(kEntities, byte, &Entity::byte);
    if (entity == std::end(kEntities)) {
      out += byte;
    } else {
      out += entity->reference;
    }
  }
}

void AppendAttributes(const Element& element, std::string& out) {
  std::vector<std::string> items;
  items.reserve(element.attributes().size());
  for (const auto& [name, value] : element.attributes()) {
    std::string& item = items.emplace_back(' ' + name + "=\"");
    AppendEscaped(value, item);
    item += '"';
  }
  std::ranges::sort(items);
  for (const std::string& item : items) out += item;
}

// Comments have no escapes, and two hyphens in a row would end one.
void AppendWithHyphensApart(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '-' && (i + 1 == text.size() || text[i + 1] == '-')) out += ' ';
  }
}

}  // namespace

std::string Outputter::ToString(const Element& element) {
  Restart();
  return PrintElement(element);
}

std::string Outputter::ToString(const Document& document) {
  Restart();
  return kDeclaration + PrintContent(document.GetContent());
}

void Outputter::ToFile(const Element& element, std::ostream& output) {
  output << kDeclaration << ToString(element);
}

void Outputter::ToFile(const Document& document, std::ostream& output) {
  output << ToString(document);
}

std::string Outputter::AddIndent() const {
  std::string out;
  AppendIndent(out);
  return out;
}

std::string Outputter::PrintElement(const Element& element) {
  std::string out;
  AppendElement(element, out);
  return out;
}

std::string Outputter::PrintContent(const std::list<std::shared_ptr<Content>>& content) {
  std::string out;
  for (const auto& node : content) AppendNode(*node, out);
  return out;
}

void Outputter::Restart() {
  depth_ = 0;
  after_text_ = false;
}

void Outputter::AppendIndent(std::string& out) const {
  for (std::size_t level = 0; level < depth_; ++level) out += indent_;
}

void Outputter::StartLine(std::string& out) const {
  if (after_text_) return;
  out += '\n';
  AppendIndent(out);
}

void Outputter::AppendNode(const Content& node, std::string& out) {
  switch (node.GetType()) {
    case Content::kElement:
      AppendElement(static_cast<const Element&>(node), out);
      after_text_ = false;
      break;
    case Content::kComment:
      AppendComment(static_cast<const Comment&>(node), out);
      after_text_ = false;
      break;
    case Content::kText:
      if (const std::string& text = static_cast<const Text&>(node).GetText(); !IsBlank(text)) {
        AppendEscaped(text, out);
        after_text_ = true;
      }
      break;
  }
}

void Outputter::AppendElement(const Element& element, std::string& out) {
  StartLine(out);
  out.append("<").append(element.GetName());
  AppendAttributes(element, out);
  if (element.content().empty()) {
    out += "/>";
    return;
  }
  out += '>';
  ++depth_;
  for (const auto& node : element.content()) AppendNode(*node, out);
  --depth_;
  StartLine(out);
  out.append("</").append(element.GetName()).append(">");
}

void Outputter::AppendComment(const Comment& comment, std::string& out) const {
  const std::string& text = comment.GetComment();
  StartLine(out);
  out += "<!--";
  AppendWithHyphensApart(text, out);
  // Lines up the closing mark of a comment whose text ends with a line break.
  if (text.find_first_of("\r\n") != std::string::npos) AppendIndent(out);
  out += "-->";
}

}  // namespace XML
