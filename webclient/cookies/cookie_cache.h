// The table of the process's cookies.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "system/sync/resource_lock.h"
#include "webclient/cookies/cookie.h"

namespace http {

// For any thread.
class CookieCache {
 public:
  // Puts `cookie` in the place of its namesake, or only removes that. True when there was one.
  bool Store(const ZORHttpCookie& cookie);
  // Those that `host` may see, from its widest domain down to the host itself.
  std::vector<ZORHttpCookie> CookiesOfHost(std::string_view host);
  std::vector<ZORHttpCookie> All();
  // Returns what was removed.
  std::vector<ZORHttpCookie> RemoveAll();

 private:
  VEKResourceLock lock_;
  std::unordered_map<std::string, std::vector<ZORHttpCookie>> by_scope_;
};

}  // namespace http

// Never destroyed: worker threads may use it while the process exits.
http::CookieCache& ZORHTTPGetVEKCookieCache();
