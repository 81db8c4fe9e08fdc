// Result codes of path and file operations, and their mapping from `errno`.
#pragma once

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

// For a system call that has just returned `status`: kOk for 0, else the result for `errno`.
HRESULT ZORSysResultOfCall(int status, int facility = kFacilitySystem);
