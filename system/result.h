// Result codes of the system services and of the libraries that stand on them.
#pragma once

#include <cstdint>

// Negative values are failures; zero and positive values are successes.
using HRESULT = std::int32_t;

constexpr HRESULT MakeResult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }
constexpr bool Succeeded(HRESULT result) { return result >= 0; }
constexpr bool Failed(HRESULT result) { return result < 0; }

inline constexpr HRESULT kOk = 0;
inline constexpr HRESULT kFalse = 1;  // The call worked and the answer is "no".
inline constexpr HRESULT kNotImplemented = MakeResult(0x80004001);
inline constexpr HRESULT kNoObject = MakeResult(0x80004003);
inline constexpr HRESULT kFail = MakeResult(0x80004005);
inline constexpr HRESULT kUnexpected = MakeResult(0x8000FFFF);
inline constexpr HRESULT kNotFound = MakeResult(0x80070002);
inline constexpr HRESULT kAccessDenied = MakeResult(0x80070005);
inline constexpr HRESULT kOutOfMemory = MakeResult(0x8007000E);
inline constexpr HRESULT kNoMoreEntries = MakeResult(0x80070012);
inline constexpr HRESULT kInvalidArgument = MakeResult(0x80070057);
