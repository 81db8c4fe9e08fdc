// Result codes of the HTTP client, beside those of system/result.h.
//
// An exchange that completes with a status that is not accepted gives the negated status, such as
// -404. A failed send gives the negated errno.
#pragma once

#include "system/result.h"

namespace http {

inline constexpr HRESULT kRefused = -1;       // No driver, no credentials, or an unusable argument.
inline constexpr HRESULT kNoConnection = -2;  // Connection() could not reach the server.
inline constexpr HRESULT kCutShort = -4;      // The response ended too early.
inline constexpr HRESULT kMalformed = -7;     // A bad status line, length or chunk size.
inline constexpr HRESULT kNoData = -8;        // Reading the body failed or was cancelled.
inline constexpr HRESULT kUnsupported = -10;
inline constexpr HRESULT kReceiveFailed = -12;  // Also a response head beyond all reason.

inline constexpr HRESULT kNoCookie = MakeResult(0x80070103);
inline constexpr HRESULT kTimedOut = MakeResult(0x8007041D);
inline constexpr HRESULT kNotUtf8 = MakeResult(0x8007203C);
inline constexpr HRESULT kHeadNotSent = MakeResult(0x80072EE4);
inline constexpr HRESULT kInvalidUrl = MakeResult(0x80072EE5);
inline constexpr HRESULT kNameNotResolved = MakeResult(0x80072EE7);
inline constexpr HRESULT kInvalidHeaderMode = MakeResult(0x80072EE9);
// Also a failed tunnel, handshake or certificate check.
inline constexpr HRESULT kCannotConnect = MakeResult(0x80072EFD);
inline constexpr HRESULT kHeaderNotFound = MakeResult(0x80072F76);
inline constexpr HRESULT kInvalidResponse = MakeResult(0x80072F78);
inline constexpr HRESULT kTlsSetupFailed = kInvalidResponse;
inline constexpr HRESULT kInvalidHeader = MakeResult(0x80072F79);
inline constexpr HRESULT kDisconnected = MakeResult(0x80072F83);
inline constexpr HRESULT kMoreThanAnnounced = MakeResult(0x80080011);
inline constexpr HRESULT kNoSignOnServer = MakeResult(0x8009030D);
inline constexpr HRESULT kNoTicket = MakeResult(0x8009030E);
inline constexpr HRESULT kNotLoggedOn = MakeResult(0x803D0022);

// Turns a system error number into a failure code; a failure code stays as it is.
constexpr HRESULT AsFailure(int code) {
  constexpr HRESULT kSystemFacility = MakeResult(0x80070000);
  return code < 0 ? code : code | kSystemFacility;
}

}  // namespace http
