#include "setupbase/io/exception.h"

#include "setupbase/io/system_info.h"

namespace {

std::string Describe(const std::string& message, int error_number) {
  return message + " - " + ZORInsSys::GetErrnoMessage(error_number) + '\n';
}

}  // namespace

ZORInsException::ZORInsException(const std::string& message) : std::runtime_error{message + '\n'} {}

ZORInsException::ZORInsException(const std::string& message, int error_number)
    : std::runtime_error{Describe(message, error_number)} {}

ZORInsExceptionErrno::ZORInsExceptionErrno(const std::string& message, int error_number)
    : std::runtime_error{Describe(message, error_number)} {}
