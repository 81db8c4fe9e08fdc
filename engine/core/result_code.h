// The result code that every engine module and every action reports its outcome with.
//
//   bits  0-2   severity
//   bit   3     bits 32-63 carry the status of an outside library
//   bits  4-17  number of the code within its module
//   bits 18-31  module
#pragma once

#include <cstdint>

using ResultCode = std::uint64_t;

// The field is three bits wide; the values 4 to 7 have no name and count as failures.
enum class Severity : unsigned { kSuccess = 0, kWarning = 1, kError = 2, kFatal = 3 };

namespace result_layout {
inline constexpr ResultCode kSeverityMask = 0x7;
inline constexpr ResultCode kStatusFlag = 0x8;
inline constexpr ResultCode kFieldMask = 0x3fff;
inline constexpr int kNumberShift = 4;
inline constexpr int kModuleShift = 18;
inline constexpr int kStatusShift = 32;
}  // namespace result_layout

// Makes the codes of one module: `constexpr ResultModule kFileAction{90};`.
class ResultModule {
 public:
  constexpr explicit ResultModule(unsigned id) : id_(id) {}

  constexpr unsigned id() const { return id_; }

  constexpr ResultCode Code(Severity severity, unsigned number = 0) const {
    using namespace result_layout;
    return ResultCode{id_} << kModuleShift | (number & kFieldMask) << kNumberShift |
           static_cast<ResultCode>(severity);
  }
  constexpr ResultCode Success(unsigned number = 0) const {
    return Code(Severity::kSuccess, number);
  }
  constexpr ResultCode Warning(unsigned number = 0) const {
    return Code(Severity::kWarning, number);
  }
  constexpr ResultCode Error(unsigned number = 0) const { return Code(Severity::kError, number); }
  constexpr ResultCode Fatal(unsigned number = 0) const { return Code(Severity::kFatal, number); }

  // Carries a library's status: an error when the status is negative, else a success.
  constexpr ResultCode Wrap(std::int32_t status) const {
    using namespace result_layout;
    return ResultCode{static_cast<std::uint32_t>(status)} << kStatusShift | kStatusFlag |
           (status < 0 ? Error() : Success());
  }

 private:
  unsigned id_;
};

constexpr Severity SeverityOf(ResultCode code) {
  return static_cast<Severity>(code & result_layout::kSeverityMask);
}

// A warning is not a success.
constexpr bool IsSuccess(ResultCode code) { return SeverityOf(code) == Severity::kSuccess; }

constexpr unsigned ModuleOf(ResultCode code) {
  return code >> result_layout::kModuleShift & result_layout::kFieldMask;
}

constexpr unsigned NumberOf(ResultCode code) {
  return code >> result_layout::kNumberShift & result_layout::kFieldMask;
}

constexpr bool WrapsStatus(ResultCode code) { return (code & result_layout::kStatusFlag) != 0; }

// The library status that `code` carries; 0 when it carries none.
constexpr std::int32_t StatusOf(ResultCode code) {
  return static_cast<std::int32_t>(code >> result_layout::kStatusShift);
}
