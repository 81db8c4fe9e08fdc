#include "setupbase/xml/parser.h"

#include <algorithm>
#include <istream>
#include <iterator>
#include <utility>

#include "setupbase/xml/entities.h"

namespace XML {
namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char kEndOfFile[] = "Unexpected end of file";
constexpr char kTextOutsideRoot[] = "Text found outside of the root Element";
constexpr char kMalformedOpeningTag[] = "Malformed opening tag";

constexpr bool IsDigit(char byte) { return byte >= '0' && byte <= '9'; }

constexpr bool IsLetterOrUnderscore(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte == '_';
}

constexpr bool IsBeyondAscii(char byte) { return static_cast<unsigned char>(byte) > '\x7F'; }

constexpr bool IsNameStart(char byte) {
  constexpr char kEmDash = '\x97';
  constexpr char kMiddleDot = '\xB7';
  return IsLetterOrUnderscore(byte) ||
         (IsBeyondAscii(byte) && byte != kEmDash && byte != kMiddleDot);
}

constexpr bool IsNameByte(char byte) {
  return IsLetterOrUnderscore(byte) || IsDigit(byte) || byte == '-' || byte == '.' ||
         IsBeyondAscii(byte);
}

// The value of a hexadecimal digit; 16 for any other byte.
constexpr unsigned DigitValue(char byte) {
  if (IsDigit(byte)) return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return 16;
}

std::string ToUtf8(char32_t code_point) {
  constexpr struct {
    char32_t last;
    unsigned lead;
  } kForms[] = {{0x7F, 0x00}, {0x7FF, 0xC0}, {0xFFFF, 0xE0}, {kLastCodePoint, 0xF0}};
  constexpr unsigned kTrailMark = 0x80;
  constexpr unsigned kTrailBits = 6;
  constexpr unsigned kTrailMask = (1 << kTrailBits) - 1;

  unsigned trail = 0;
  while (code_point > kForms[trail].last) ++trail;
  std::string bytes(1, static_cast<char>(kForms[trail].lead | code_point >> trail * kTrailBits));
  while (trail-- > 0) {
    bytes += static_cast<char>(kTrailMark | (code_point >> trail * kTrailBits & kTrailMask));
  }
  return bytes;
}

// A stream that delivers less than its size leaves zero bytes at the end, which Parse reports.
std::string ReadWhole(std::istream& input) {
  const std::runtime_error unreadable{"Cannot read XML data"};
  // A folder opens and claims an enormous size; only a read shows it for what it is.
  input.peek();
  const std::streamoff size = input.seekg(0, std::ios::end).tellg();
  if (size < 0 || !input.seekg(0)) throw unreadable;
  std::string buffer(static_cast<std::size_t>(size), '\0');
  if (input.read(buffer.data(), size).bad()) throw unreadable;
  return buffer;
}

// Lines are counted only once there is an error to report.
std::uint64_t LineAfter(std::string_view text) { return 1 + std::ranges::count(text, '\n'); }

}  // namespace

Exception::Exception(const std::string& message, std::uint64_t line)
    : std::runtime_error(message + " (line " + std::to_string(line) + ")\n"),
      message_(message),
      line_(line) {}

Parser::Parser(std::istream& input) : buffer_(ReadWhole(input)) {}

std::unique_ptr<Document> Parser::Parse() {
  auto document = Document::CreateDocument();
  position_ = std::min(buffer_.find_first_of("<&"), buffer_.size());
  std::string text;
  while (ReadText(text)) {
    if (!IsBlank(text)) {
      if (open_elements_.empty()) Fail(kTextOutsideRoot);
      open_elements_.back()->AddChild(Text::Create(text));
    }
    ReadMarkup(*document);
  }
  CheckEnd(text);
  return document;
}

void Parser::GetNext() {
  if (position_ == buffer_.size()) FailAtEnd(kEndOfFile);
  current_ = buffer_[position_++];
}

void Parser::EatWhitespace() {
  while (IsWhitespace(current_) && position_ < buffer_.size()) GetNext();
}

// The run of accepted bytes from the current one; the byte after them becomes current.
std::string_view Parser::ScanWhile(auto accept) {
  if (!accept(current_)) return {};
  const char* const start = buffer_.data() + position_ - 1;
  const std::string_view rest = Unread();
  const std::size_t length = 1 + (std::ranges::find_if_not(rest, accept) - rest.begin());
  Advance(length);
  return {start, length};
}

std::string Parser::ReadName() {
  return std::string{ScanWhile([](char byte) { return IsNameByte(byte); })};
}

std::string Parser::DecodeReference() {
  if (current_ == '#') return ToUtf8(ReadCodePoint());
  for (const auto& [byte, reference] : kEntities) {
    const std::string_view rest = reference.substr(2);
    // A document cannot end in a reference, so a byte must follow.
    if (current_ == reference[1] && Unread().starts_with(rest) && Unread().size() > rest.size()) {
      Advance(rest.size());
      return {byte};
    }
  }
  Fail(std::string{"Unknown reference starting with "} + current_);
}

std::string Parser::ReadAttributeValue(AttributeValueDelimiter delimiter) {
  const char quote = delimiter == AttributeValueDelimiter::kApostrophe ? '\'' : '"';
  const auto is_plain = [quote](char byte) { return byte != quote && byte != '<' && byte != '&'; };
  std::string value{ScanWhile(is_plain)};
  while (current_ == '&') {
    GetNext();
    value += DecodeReference();
    GetNext();
    value += ScanWhile(is_plain);
  }
  return value;
}

std::string_view Parser::Unread() const { return std::string_view{buffer_}.substr(position_); }

// Reads `count` bytes, at least one.
void Parser::Advance(std::size_t count) {
  position_ += count - 1;
  GetNext();
}

// Reads up to and including `terminator`, and gives what stood before it.
std::string_view Parser::ReadUntil(std::string_view terminator) {
  const std::string_view rest = Unread();
  const std::size_t length = rest.find(terminator);
  if (length == std::string_view::npos) FailAtEnd(kEndOfFile);
  Advance(length + terminator.size());
  return rest.substr(0, length);
}

// From the "#" of a numeric reference to its semicolon.
char32_t Parser::ReadCodePoint() {
  GetNext();
  const unsigned base = current_ == 'x' ? 16 : 10;
  if (current_ == 'x') GetNext();
  char32_t value = 0;
  for (; current_ != ';' || value == 0; GetNext()) {
    const unsigned digit = DigitValue(current_);
    if (digit >= base) {
      Fail("Unexpected character '" + std::string{current_} + "' found in character reference");
    }
    value = std::min<char32_t>(value * base + digit, kLastCodePoint + 1);
  }
  if (value > kLastCodePoint) throw std::range_error{"wstring_convert::to_bytes"};
  return value;
}

// Reads character data up to a "<", which becomes current. False when the input ends first.
bool Parser::ReadText(std::string& text) {
  text.clear();
  for (;;) {
    const std::string_view rest = Unread();
    const auto stop = std::ranges::find_if(rest, [](char c) { return c == '<' || c == '&'; });
    text.append(rest.data(), stop - rest.begin());
    if (stop == rest.end()) return false;
    Advance(stop - rest.begin() + 1);
    if (current_ == '<') return true;
    GetNext();
    text += DecodeReference();
  }
}

void Parser::ReadMarkup(Document& document) {
  GetNext();
  if (IsNameStart(current_)) {
    ReadStartTag(document);
  } else if (current_ == '/') {
    ReadEndTag();
  } else if (current_ == '!' && Unread().starts_with("--")) {
    ReadComment(document);
  } else if (current_ == '!') {
    ReadUntil(">");
  } else if (current_ == '?') {
    ReadUntil("?>");
  } else {
    Fail(kMalformedOpeningTag);
  }
}

void Parser::ReadStartTag(Document& document) {
  if (open_elements_.size() == kMaxDepth) Fail(kMalformedOpeningTag);
  const std::size_t offset = position_ - 2;  // The name's first byte is current, after the "<".
  std::string name = ReadName();
  EatWhitespace();
  // Collected in a buffer that is used again, so that the element's own list is allocated once.
  attributes_.clear();
  while (IsNameStart(current_)) attributes_.push_back(ReadAttribute());
  auto element = std::make_shared<Element>(
      std::move(name), std::vector<Element::Attribute>(std::move_iterator{attributes_.begin()},
                                                       std::move_iterator{attributes_.end()}));
  element->SetOffset(offset);

  if (!open_elements_.empty()) {
    open_elements_.back()->AddChild(element);
  } else if (!document.root_) {
    document.root_ = element;
    document.content_.push_back(element);
  } else {
    Fail("Unexpected opening tag " + element->GetName() + " after end of XML tree");
  }

  const bool is_empty = current_ == '/';
  if (is_empty) GetNext();
  if (current_ != '>') Fail("Malformed opening tag: " + element->GetName() + ". Missing closing >");
  if (!is_empty) open_elements_.push_back(std::move(element));
}

Element::Attribute Parser::ReadAttribute() {
  std::string name = ReadName();
  EatWhitespace();
  if (current_ != '=') Fail("Malformed attribute: " + name);
  GetNext();
  EatWhitespace();

  const char quote = current_;
  if (quote != '"' && quote != '\'') Fail("Opening delimiter not found for attribute " + name);
  GetNext();
  std::string value = ReadAttributeValue(quote == '"' ? AttributeValueDelimiter::kQuotationMark
                                                      : AttributeValueDelimiter::kApostrophe);
  if (current_ != quote) Fail("Closing delimiter not found for attribute " + name);
  GetNext();
  EatWhitespace();
  return {std::move(name), std::move(value)};
}

void Parser::ReadEndTag() {
  GetNext();
  if (!IsNameStart(current_)) Fail("Malformed closing tag");
  const std::string name = ReadName();
  EatWhitespace();
  if (current_ != '>') Fail("Malformed closing tag: " + name);
  if (open_elements_.empty()) Fail("Closing tag for " + name + " is not open");
  const std::string& expected = open_elements_.back()->GetName();
  if (name != expected) Fail("Unexpected closing tag: " + name + " instead of " + expected);
  open_elements_.pop_back();
}

void Parser::ReadComment(Document& document) {
  ReadUntil("--");
  auto comment = Comment::Create(std::string{ReadUntil("-->")});
  if (open_elements_.empty()) {
    document.content_.push_back(std::move(comment));
  } else {
    open_elements_.back()->AddChild(std::move(comment));
  }
}

void Parser::CheckEnd(std::string_view trailing_text) const {
  if (!open_elements_.empty()) {
    FailAtEnd("Not all opened tags are closed (" + std::to_string(open_elements_.size()) +
              " remaining)");
  }
  const auto stray = std::ranges::find_if_not(trailing_text, IsWhitespace);
  if (stray == trailing_text.end()) return;
  FailAtEnd(*stray == '\0' ? "Buffer too long. Make sure the file was opened in binary mode"
                           : kTextOutsideRoot);
}

// Blames the line of the current byte.
void Parser::Fail(const std::string& message) const {
  throw Exception{message, LineAfter(std::string_view{buffer_}.substr(0, position_ - 1))};
}

void Parser::FailAtEnd(const std::string& message) const {
  throw Exception{message, LineAfter(buffer_)};
}

}  // namespace XML
