#include "engine/core/exception.h"

#include <sstream>

namespace ZORInsError {
namespace {

constexpr int kFieldDigits = 4;
constexpr int kStatusDigits = 8;

}  // namespace

NullPointerException::NullPointerException(ResultModule module, unsigned site)
    : Exception("NULL pointer exception [" + ToHexa(module.id(), kFieldDigits) + "." +
                    std::to_string(site) + "]",
                module.Fatal(site)) {}

std::string ToHexa(std::uint64_t value, int width) {
  std::string digits(width, '0');
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit, value /= 16)
    *digit = "0123456789abcdef"[value % 16];
  return digits;
}

std::string ToStatusHexa(std::int32_t status) {
  return ToHexa(static_cast<std::uint32_t>(status), kStatusDigits);
}

ResultCode ToZORRes(const std::string& text) {
  ResultCode code = 0;
  std::istringstream{text} >> code;
  return code;
}

std::string ToIdentifier(ResultCode code) {
  return ToHexa(ModuleOf(code), kFieldDigits) + "." + ToHexa(NumberOf(code), kFieldDigits);
}

}  // namespace ZORInsError
