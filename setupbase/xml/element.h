// The nodes of an XML tree: elements, text and comments.
//
// Nodes are held by shared pointers and do not know their parent, so one node may sit under several
// parents. Names are compared byte for byte; texts are bytes, UTF-8 by convention. A tree is used
// by one thread at a time.
#pragma once

#include <concepts>
#include <cstddef>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace XML {

// The only bytes that count as white space anywhere in a document.
constexpr bool IsWhitespace(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// Text that holds nothing but white space is neither read nor written.
bool IsBlank(std::string_view text);

class Content {
 public:
  enum Type { kElement = 0, kComment = 1, kText = 2 };

  virtual ~Content() = default;

  // A deep copy that shares no node with this one.
  virtual std::shared_ptr<Content> Clone() const = 0;
  virtual Type GetType() const = 0;
};

class Element final : public Content {
 public:
  using Attribute = std::pair<std::string, std::string>;  // Name and value.

  // Of two attributes with one name, which only the parser passes, lookups see the first.
  explicit Element(std::string name, std::vector<Attribute> attributes = {});
  static std::shared_ptr<Element> Create(std::string name);

  // Attributes of one name merge in the copy: the place of the first, the value of the last.
  std::shared_ptr<Content> Clone() const override { return CloneElement(); }
  std::shared_ptr<Element> CloneElement() const;
  Type GetType() const override { return kElement; }

  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  bool HasAttribute(std::string_view name) const;
  // `fallback` stands for an absent attribute only, not for an empty one.
  std::string GetAttributeValue(std::string_view name, std::string_view fallback = {}) const;
  // An existing attribute keeps its place; a new one comes last.
  void SetAttribute(std::string_view name, std::string_view value);
  void SetAttribute(std::string_view name, const char* value);
  void SetAttribute(std::string_view name, bool value);  // "true" or "false".
  // A number would silently be written as "true".
  void SetAttribute(std::string_view name, std::integral auto value) = delete;
  bool RemoveAttribute(std::string_view name);
  std::vector<Attribute> GetAttributes() const;

  void AddChild(std::shared_ptr<Content> node);  // A null node is ignored.
  std::list<std::shared_ptr<Content>> GetContent() const;
  // The child elements, without text and comments.
  std::vector<std::shared_ptr<Element>> GetChildren() const;
  // The direct text children, joined with nothing between them.
  std::string GetText() const;
  std::string GetTextTrim() const;  // Each child is trimmed by itself.

  // Each answers whether it removed anything.
  bool RemoveChild(std::string_view name);                   // The first element of that name.
  bool RemoveChildren(std::string_view name);                // Every element of that name.
  bool RemoveContent(const std::shared_ptr<Content>& node);  // By identity.
  void RemoveAllContent() { content_.clear(); }

  // GetAttributes and GetContent without the copy; valid until the element changes. Unlike
  // GetAttributes, a look through this span leaves no marks of reading.
  std::span<const Attribute> attributes() const { return attributes_; }
  std::span<const std::shared_ptr<Content>> content() const { return content_; }

  // Where the parser found the element: the offset of its "<" in the text read; 0 for one built.
  std::size_t GetOffset() const { return offset_; }
  void SetOffset(std::size_t offset) { offset_ = offset; }

  // Marks of reading, for a tool that tells an author which parts of a document the installer
  // never looks at. Off for the process unless it switches them on before it reads any tree; the
  // marks are then written by const lookups, so a marked tree is used by one thread only.
  static void RecordReading();
  // Looking an attribute up, or taking them all, reads it; asking for the text reads the text.
  bool WasAttributeRead(std::size_t index) const;
  bool WasTextRead() const { return text_read_; }
  // A reader that found a value it does not understand says so, and why when it can, and the tool
  // tells it.
  void MarkUnknownValue(std::string_view name, std::string_view reason = {}) const;
  bool IsValueUnknown(std::size_t index) const;
  std::string_view GetUnknownValueReason(std::size_t index) const;  // Empty when none was given.
  // For a reader that keeps the element to read later, and whatever of it then.
  void MarkRead() const;

 private:
  enum Mark : unsigned char { kUnread = 0, kRead = 1, kUnknownValue = 2 };
  void Note(std::size_t index, Mark mark) const;

  std::string name_;
  std::vector<Attribute> attributes_;
  std::vector<std::shared_ptr<Content>> content_;
  std::size_t offset_ = 0;
  mutable std::vector<unsigned char> marks_;  // By attribute, while reading is recorded.
  mutable std::vector<std::string> reasons_;  // By attribute, for values not understood.
  mutable bool text_read_ = false;
};

// Character data, with references decoded and white space kept.
class Text final : public Content {
 public:
  explicit Text(std::string text) : text_(std::move(text)) {}
  static std::shared_ptr<Text> Create(std::string text);

  std::shared_ptr<Content> Clone() const override;
  Type GetType() const override { return kText; }

  const std::string& GetText() const { return text_; }
  std::string GetTextTrim() const;
  void SetText(std::string text) { text_ = std::move(text); }

 private:
  std::string text_;
};

class Comment final : public Content {
 public:
  explicit Comment(std::string text) : text_(std::move(text)) {}
  static std::shared_ptr<Comment> Create(std::string text);

  std::shared_ptr<Content> Clone() const override;
  Type GetType() const override { return kComment; }

  const std::string& GetComment() const { return text_; }
  void SetComment(std::string text) { text_ = std::move(text); }

 private:
  std::string text_;
};

}  // namespace XML
