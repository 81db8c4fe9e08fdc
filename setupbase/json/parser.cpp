#include "setupbase/json/parser.h"

#include <utility>

#include "setupbase/json/driver.h"
#include "setupbase/json/value.h"

namespace JSON {

bool Parser::Parse() {
  try {
    next_ = scanner_.Next();
    const std::shared_ptr<Value> root = StartValue();
    if (!driver_.Add(root)) throw syntax_error{};
    ReadContent(*root, 1);
    Expect(Token::kEnd);
    return true;
  } catch (const syntax_error&) {
    driver_.ResetParser();
    return false;
  }
}

bool Parser::Accept(Token::Kind kind) {
  if (next_.kind != kind) return false;
  next_ = scanner_.Next();
  return true;
}

// Gives the token's text.
std::string Parser::Expect(Token::Kind kind) {
  if (next_.kind != kind) throw syntax_error{};
  return std::exchange(next_, scanner_.Next()).text;
}

// Reads a scalar, or the opening bracket of a container, which it gives empty.
std::shared_ptr<Value> Parser::StartValue() {
  if (Accept(Token::kLeftBrace)) return Driver::CreateObject();
  if (Accept(Token::kLeftBracket)) return Driver::CreateArray();
  if (Accept(Token::kTrue)) return Driver::CreateTrue();
  if (Accept(Token::kFalse)) return Driver::CreateFalse();
  if (Accept(Token::kNull)) return Driver::CreateNull();
  if (next_.kind == Token::kNumber) return Driver::CreateNumber(Expect(Token::kNumber));
  return Driver::CreateString(Driver::RemoveJSONEscaping(Expect(Token::kString)),
                              /*empty_is_null=*/true);
}

// Fills and closes `container`, which is the driver's current one.
void Parser::ReadContent(const Value& container, std::size_t depth) {
  if (depth > kMaxDepth) throw syntax_error{};
  const Token::Kind closing = container.IsObject() ? Token::kRightBrace : Token::kRightBracket;
  if (next_.kind != closing) {
    do {
      const std::shared_ptr<Value> entry = StartEntry(container);
      if (entry->IsContainer()) ReadContent(*entry, depth + 1);
    } while (Accept(Token::kComma));
  }
  Expect(closing);
  driver_.CloseCurrentValue();
}

// Adds the next member or element to the current container.
std::shared_ptr<Value> Parser::StartEntry(const Value& container) {
  if (container.IsArray()) {
    auto element = StartValue();
    driver_.AddToArray(element);
    return element;
  }
  std::string name = Expect(Token::kString);
  Expect(Token::kColon);
  auto member = StartValue();
  driver_.AddToObject(std::move(name), member);
  return member;
}

}  // namespace JSON
