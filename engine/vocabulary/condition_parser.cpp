#include "engine/vocabulary/condition_parser.h"

#include <stdexcept>
#include <utility>

#include "engine/vocabulary/string_cursor.h"

namespace {

using Kind = ZORInsConditionToken::Kind;

struct Operator {
  std::string_view spelling;
  Kind kind;
};

// The blank belongs to the two words: without it they are names of variables.
constexpr Operator kOperators[] = {{"OR ", Kind::kOr},
                                   {"AND ", Kind::kAnd},
                                   {"==", Kind::kEqual},
                                   {"!=", Kind::kNotEqual},
                                   {"!", Kind::kNot}};

// What ends an operand that can be compared, and one that is always a truth value.
constexpr std::string_view kEndOfText = "=!) ";
constexpr std::string_view kEndOfFlag = ") ";

struct Keyword {
  std::string_view spelling;
  Kind kind;
  std::string_view delimiters;
  std::string_view subject;
};

constexpr Keyword kKeywords[] = {
    {"RAW:", Kind::kRaw, kEndOfText, "Variable name"},
    {"ENV:", Kind::kEnvironment, kEndOfText, "Variable name"},
    {"FIXED:", Kind::kFixed, kEndOfFlag, "Variable name"},
    {"DONE:", Kind::kDone, kEndOfFlag, "Action Id"},
    {"DONENOW:", Kind::kDoneNow, kEndOfFlag, "Action Id"},
};

// A shunting yard: operands go straight to the output, operators wait on a stack.
class Parser {
 public:
  explicit Parser(std::string_view expression) : cursor_(expression) {}

  std::vector<ZORInsConditionToken> Parse() && {
    while (!cursor_.IsAtEnd()) ReadToken();
    ReleaseOperatorsOfGroup();
    if (!waiting_.empty()) throw std::runtime_error("Missing right parenthesis.");
    return std::move(output_);
  }

 private:
  void ReadToken() {
    if (Accept(" ") || ReadOperator() || ReadParenthesis() || ReadKeyword() || ReadLiteral())
      return;
    const std::string_view name = ReadUpTo(kEndOfText);
    if (name.empty()) throw std::runtime_error("A single = is not an operator. Compare with ==.");
    Emit(Kind::kVariable, name);
  }

  bool ReadOperator() {
    for (const auto& [spelling, kind] : kOperators) {
      if (!Accept(spelling)) continue;
      // Only tighter operators go first, so equal ones group to the right.
      while (IsOperatorWaiting() && waiting_.back() > kind) ReleaseOperator();
      waiting_.push_back(kind);
      return true;
    }
    return false;
  }

  bool ReadParenthesis() {
    if (Accept("(")) {
      waiting_.push_back(Kind::kLeftParenthesis);
      return true;
    }
    if (!Accept(")")) return false;
    ReleaseOperatorsOfGroup();
    if (waiting_.empty()) throw std::runtime_error("Missing left parenthesis.");
    waiting_.pop_back();
    return true;
  }

  bool ReadKeyword() {
    for (const Keyword& keyword : kKeywords) {
      if (!cursor_.StartsWith(keyword.spelling)) continue;
      cursor_.Advance(keyword.spelling.size());
      const std::string_view operand = ReadUpTo(keyword.delimiters);
      if (operand.empty()) {
        throw std::runtime_error("Invalid " + std::string{keyword.spelling} + " expression. " +
                                 std::string{keyword.subject} + " required.");
      }
      Emit(keyword.kind, operand);
      return true;
    }
    return false;
  }

  bool ReadLiteral() {
    const char quote = cursor_.Current();
    if (quote != '"' && quote != '\'') return false;
    cursor_.Next();
    const std::size_t closing = cursor_.Find(quote);
    Emit(Kind::kLiteral, cursor_.SubstringTo(closing));
    cursor_.SetPos(closing);  // Throws when the quote is never closed.
    cursor_.Skip(1);
    return true;
  }

  bool Accept(std::string_view text) {
    if (!cursor_.StartsWith(text)) return false;
    cursor_.Skip(text.size());
    return true;
  }

  std::string_view ReadUpTo(std::string_view delimiters) {
    const std::string_view text = cursor_.SubstringTo(cursor_.FindFirstOf(delimiters));
    cursor_.Skip(text.size());
    return text;
  }

  void Emit(Kind kind, std::string_view text = {}) { output_.push_back({kind, std::string{text}}); }

  bool IsOperatorWaiting() const {
    return !waiting_.empty() && waiting_.back() != Kind::kLeftParenthesis;
  }

  void ReleaseOperator() {
    Emit(waiting_.back());
    waiting_.pop_back();
  }

  void ReleaseOperatorsOfGroup() {
    while (IsOperatorWaiting()) ReleaseOperator();
  }

  ZORInsStringCursor cursor_;
  std::vector<Kind> waiting_;
  std::vector<ZORInsConditionToken> output_;
};

}  // namespace

std::vector<ZORInsConditionToken> ParseCondition(std::string_view expression) {
  return Parser{expression}.Parse();
}
