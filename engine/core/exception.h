// The engine's exceptions, and the text forms of result codes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/core/result_code.h"

namespace ZORInsError {

class Exception : public std::runtime_error {
 public:
  Exception(const std::string& message, ResultCode code) : runtime_error(message), code_(code) {}

  ResultCode GetCode() const { return code_; }

 private:
  ResultCode code_;
};

// An object that must exist does not. Always fatal. `site` tells the throwing places of one module
// apart; it is a constant, so that a code in an old log still finds its place.
class NullPointerException : public Exception {
 public:
  NullPointerException(ResultModule module, unsigned site);
};

// Exactly `width` lower-case hexadecimal digits: padded with zeros, or cut to the last ones.
std::string ToHexa(std::uint64_t value, int width);
// A library status, such as the one a code wraps, as all eight digits of its 32 bits.
std::string ToStatusHexa(std::int32_t status);

// The decimal number that `text` begins with; 0 when there is none.
ResultCode ToZORRes(const std::string& text);

// Module and number as dialogs and reports show them: "005a.0005".
std::string ToIdentifier(ResultCode code);

}  // namespace ZORInsError
