// Result codes of path and file operations, and their mapping from `errno`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "system/result.h"

inline constexpr HRESULT kPathTooLong = MakeResult(0x80010135);
inline constexpr HRESULT kBadPathName = MakeResult(0x800300FC);
inline constexpr HRESULT kInvalidHandle = MakeResult(0x80070006);
inline constexpr HRESULT kAlreadyExists = MakeResult(0x80070050);
// Another process holds the file's lock.
inline constexpr HRESULT kFileBusy = MakeResult(0x80070020);
inline constexpr HRESULT kSizeOverflow = MakeResult(0x8007006F);
inline constexpr HRESULT kServiceMissing = MakeResult(0x8007045A);

inline constexpr int kFacilityStorage = 3;  // Streams.
inline constexpr int kFacilitySystem = 7;   // Every other file operation.

// Always a failure, also for numbers without a code of their own.
HRESULT ZORSysErrorToResult(int error_number, int facility = kFacilitySystem);

// The low 16 bits of the result alone, or kFail for a number without a code.
HRESULT ZORSysErrorToSystemCode(int error_number);

// The error number that ZORSysErrorToResult turns into `result`, where only one does.
std::optional<int> ZORSysErrorOfResult(HRESULT result);

// For a system call that has just returned `status`: kOk for 0, else the result for `errno`.
HRESULT ZORSysResultOfCall(int status, int facility = kFacilitySystem);

// What a result cannot hold: the system's own error number, and the call and the path that met it,
// for the message that words the result. Each thread keeps the last failure that ZORSysCallFailed
// made into a result, so a result is to be worded before the thread meets the next failure.
struct ZORSysFailure {
  HRESULT result = kOk;
  int error_number = 0;
  std::string call;  // Empty where whoever made the result did not say.
  std::string path;
  // Where the call was refused by a rule, the sentence that says why, which the message is then.
  std::string refusal;
};

// As ZORSysErrorToResult, noting the call and the path beside the number.
HRESULT ZORSysCallFailed(std::string_view call, std::string_view path, int error_number);
// For a call that a rule refused with `sentence`: access denied, and the sentence noted beside,
// without the line feeds that end it.
HRESULT ZORSysCallRefused(std::string_view call, std::string_view path, std::string sentence);
// Notes a failure that another thread met, as the result of this one.
HRESULT ZORSysNoteFailure(const ZORSysFailure& failure);
// The failure behind `result`, when it is the last that this thread made.
std::optional<ZORSysFailure> ZORSysFailureBehind(HRESULT result);
