// Logging on to a service behind a CAS sign-on server, as a browser would. The ticket ends up among
// the cookies, from where later requests carry it.
#pragma once

#include <string>

#include "system/result.h"

class VEKHttpClient;
class VEKUnicodeString;

// Why a login failed, as a message of a catalog.
struct ZORCASLoginError {
  // A null text leaves its field as it is.
  void setError(const char* new_catalog, const char* new_key, const char* new_parameter,
                const char* new_second_parameter, const char* new_third_parameter);

  std::string catalog;
  std::string key;
  std::string parameter;
  std::string second_parameter;
  std::string third_parameter;
};

// Logs on to `service` + `suffix`, and looks for `pattern` in the page that follows (null: the
// server's usual text). When `*ticket` holds a text the stored ticket is used and no password is
// needed; else it receives the new ticket cookie, always in a new array to release with delete[].
// `error` and `ticket` may be null. `debug` is the level of DumpResponse; `expected` is only shown.
//
// kInvalidArgument, kFail, kAccessDenied when the page lacks the pattern, or the failure of the
// first request. The reasons are printed on standard output.
HRESULT ZORCASLogin(const char* expected, const char* service, const char* suffix, const char* user,
                    const char* password, const char* pattern, ZORCASLoginError* error,
                    char** ticket, int debug);

// Logs on at the server's own login page; one call runs at a time. kInvalidArgument, kFail when the
// page is not understood, kAccessDenied.
HRESULT ZORSysCASLogin(const char* url, const char* user, const char* password,
                       const char* pattern);
HRESULT ZORSysCASLoginUnicode(const VEKUnicodeString& url, const VEKUnicodeString& user,
                              const VEKUnicodeString& password, const VEKUnicodeString& pattern);

// Writes `url`, with its host in lower case and without a default port, and `suffix`; `out` must
// hold both and a terminator. Returns the length, or 0 for a URL that is not http or https.
int ZORUrlCompute(char* out, const char* url, const char* suffix);

// Fills `error` from a failed request: kOk for a status that has a message of its own, kFalse when
// the message names `step`, kFail when there is nothing to fill.
HRESULT ZORAnalyzeHttpResponseStatusError(const int& result, VEKHttpClient& /*unused*/,
                                          ZORCASLoginError* error, const char* service,
                                          const char* step);
void SetLoginError(ZORCASLoginError* error, const char* key, const char* parameter);
