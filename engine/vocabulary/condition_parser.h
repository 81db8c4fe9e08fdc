// Turns the text of a condition into tokens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result_code.h"

inline constexpr ResultModule kConditionModule{4};

struct ZORInsConditionToken {
  enum class Kind {
    // Operators, from the loosest to the tightest.
    kOr,
    kAnd,
    kNot,
    kEqual,
    kNotEqual,
    // Never leaves the parser.
    kLeftParenthesis,
    // Operands.
    kVariable,
    kRaw,
    kEnvironment,
    kFixed,
    kDone,
    kDoneNow,
    kLiteral,
  };

  Kind kind;
  std::string text{};  // Of an operand, without its keyword or quotes.
};

// The tokens in postfix order. Throws a std::exception that says why there are none. Whether every
// operator has its operands shows only at evaluation.
std::vector<ZORInsConditionToken> ParseCondition(std::string_view expression);
