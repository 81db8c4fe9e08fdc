// The exceptions of the file and folder operations. Callers catch them as std::runtime_error.
#pragma once

#include <stdexcept>
#include <string>

// The text is the message, then " - " and the system's text for the error number if one is given,
// then a line feed.
class ZORInsException : public std::runtime_error {
 public:
  explicit ZORInsException(const std::string& message);
  ZORInsException(const std::string& message, int error_number);
};

// A failure on a file's status or content. The text is composed as for ZORInsException.
class ZORInsExceptionErrno : public std::runtime_error {
 public:
  ZORInsExceptionErrno(const std::string& message, int error_number);
};
