// A sign-on session that exists already: checking it, passing its ticket on, and ending it.
#pragma once

#include "system/result.h"
#include "system/strings/ts_unicode_string.h"
#include "system/strings/unicode_string.h"

// Asks the server who is logged on. http::kNotLoggedOn when there is no ticket for it, else kFail
// unless it answers. With `keep` 1, `body` receives the answer, to be released with delete[].
HRESULT ZORCheckIfCASValidFromCASUrl(VEKUnicodeString cas, VEKUnicodeString& user,
                                     VEKUnicodeString& email, char*& body, unsigned keep);
// The same for the server that VADEVIVAVO_CAS_URL names.
HRESULT ZORCheckIfCASValidV2(VEKUnicodeString& user, VEKUnicodeString& email, char*& body,
                             unsigned keep);
bool ZORCheckIfCASValid();

// That server's URL, and its ticket from the cookies or else the argument "Cas".
// http::kNoSignOnServer or http::kNoTicket.
HRESULT ZORGetCASTGC(VEKUnicodeString& cas, VEKUnicodeString& ticket);
// Stores a ticket cookie, which may stand in quotes, unless the stored one is still valid.
HRESULT ZORBuildCASTGC(VEKUnicodeString cas, VEKUnicodeString ticket);
HRESULT ZORBuildCASTGC(VEKSysTSUnicodeString cas, VEKSysTSUnicodeString ticket);

HRESULT ZORSysCASLogout(VEKUnicodeString url);
// kOk when `url` leads to a page with status 200; http::kNotLoggedOn for another success.
HRESULT ZORSysValidateTransient(const VEKUnicodeString& url);
// kOk or kFail.
HRESULT HasCookieInCookieStore(VEKUnicodeString url, VEKUnicodeString name);
