#include "webclient/cookies/cookie_cache.h"

#include <mutex>
#include <shared_mutex>

#include "webclient/base/text.h"
#include "webclient/protocol/url.h"

namespace http {

bool CookieCache::Store(const ZORHttpCookie& cookie) {
  const std::lock_guard guard{lock_};
  std::vector<ZORHttpCookie>& cookies = by_scope_[std::string{cookie.Scope()}];
  const bool replaces = std::erase_if(cookies, [&](const ZORHttpCookie& stored) {
                          return ZORHttpCookie::Compare(stored, cookie);
                        }) > 0;
  if (!cookie.is_removal) cookies.push_back(cookie);
  return replaces;
}

std::vector<ZORHttpCookie> CookieCache::CookiesOfHost(std::string_view host) {
  const std::string name = ToLower(host);
  const bool has_domains = !IsIpAddress(name);
  std::vector<ZORHttpCookie> found;
  const std::shared_lock guard{lock_};
  for (std::size_t start = name.size(); start-- > 0;) {
    const bool is_whole_host = start == 0;
    if (!is_whole_host && !(has_domains && name[start - 1] == '.')) continue;
    const auto entry = by_scope_.find(name.substr(start));
    if (entry == by_scope_.end()) continue;
    for (const ZORHttpCookie& cookie : entry->second) {
      if (is_whole_host || !cookie.host_only) found.push_back(cookie);
    }
  }
  return found;
}

std::vector<ZORHttpCookie> CookieCache::All() {
  const std::shared_lock guard{lock_};
  std::vector<ZORHttpCookie> all;
  for (const auto& [scope, cookies] : by_scope_)
    all.insert(all.end(), cookies.begin(), cookies.end());
  return all;
}

std::vector<ZORHttpCookie> CookieCache::RemoveAll() {
  const std::lock_guard guard{lock_};
  std::vector<ZORHttpCookie> all = All();
  by_scope_.clear();
  return all;
}

}  // namespace http

http::CookieCache& ZORHTTPGetVEKCookieCache() {
  static auto& cache = *new http::CookieCache;
  return cache;
}
