// Builds a driver's document from JSON tokens. Callers use Driver::Parse.
//
// The language is close to JSON, and forgiving because a web service's answer is only logged:
//   - The document is one object or array. Numbers may have leading zeros.
//   - Bytes that start no token are skipped, and strings may hold raw control characters.
//   - An empty string value reads as null.
//   - \uXXXX in a value, and every escape in a member name, stays as written.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include "setupbase/json/scanner.h"

namespace JSON {

class Driver;
class Value;

class Parser {
 public:
  // Deeper nesting is refused: copying, printing and destroying a value are recursive.
  static constexpr std::size_t kMaxDepth = 4000;

  // The driver must hold no document yet. Both must outlive the parser.
  Parser(Scanner& scanner, Driver& driver) : scanner_(scanner), driver_(driver) {}

  // False on a syntax error, which leaves the driver without a document.
  bool Parse();

 private:
  struct syntax_error : std::runtime_error {
    syntax_error() : std::runtime_error("syntax error") {}
  };

  bool Accept(Token::Kind kind);
  std::string Expect(Token::Kind kind);
  std::shared_ptr<Value> StartValue();
  void ReadContent(const Value& container, std::size_t depth);
  std::shared_ptr<Value> StartEntry(const Value& container);

  Scanner& scanner_;
  Driver& driver_;
  Token next_;
};

}  // namespace JSON
