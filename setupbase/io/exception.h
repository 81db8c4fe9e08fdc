// The exceptions of the file and folder operations. Callers catch them as std::runtime_error.
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>

// The text is the message, then " - " and the system's text for the error number if one is given,
// then a line feed.
class ZORInsException : public std::runtime_error {
 public:
  explicit ZORInsException(const std::string& message);
  ZORInsException(const std::string& message, int error_number);
};

// What the rule for root's trust of paths refuses: nothing failed, but the run must not go that
// way.
class ZORInsRefusal : public ZORInsException {
 public:
  using ZORInsException::ZORInsException;
};

// A failure on a file's status or content. The text is composed as for ZORInsException.
class ZORInsExceptionErrno : public std::runtime_error {
 public:
  ZORInsExceptionErrno(const std::string& message, int error_number);
};

namespace ZORInsIO {

// Throws for the system call that has just failed, reading errno before anything can change it.
template <typename Exception = ZORInsException>
[[noreturn]] void ThrowLastError(std::string_view label, std::string_view path) {
  const int error_number = errno;
  throw Exception{std::string{label}.append(path), error_number};
}

}  // namespace ZORInsIO
