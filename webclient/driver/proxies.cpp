#include "webclient/driver/proxies.h"

#include <string>

#include "webclient/base/process.h"
#include "webclient/protocol/url.h"

namespace {

struct ProxyVariables {
  const char* protocol;
  const char* url;
  const char* host;
  const char* port;
  std::uint16_t default_port;
};

constexpr ProxyVariables kPlain{"HTTP", "http_proxy", "VEKHttpProxy", "VEKHttpProxyPort", 8080};
constexpr ProxyVariables kSecure{"HTTPS", "https_proxy", "VEKHttpsProxy", "VEKHttpsProxyPort",
                                 4443};

std::optional<http::Endpoint> getProxyInfo(const ProxyVariables& variables) {
  const std::string url = http::EnvironmentText(variables.url).value_or("");
  if (http::UrlParts parts; Succeeded(http::SplitUrl(url, parts)) && !parts.host.empty())
    return http::Endpoint{std::string{parts.host}, parts.port};

  const std::string host = http::EnvironmentText(variables.host).value_or("");
  if (host.empty()) return std::nullopt;
  const long port = http::EnvironmentNumber(variables.port).value_or(variables.default_port);
  return http::Endpoint{host, static_cast<std::uint16_t>(port)};
}

std::optional<http::Endpoint> Detect(const ProxyVariables& variables, const http::Trace& trace) {
  std::optional<http::Endpoint> proxy = getProxyInfo(variables);
  trace.Info("VEKHttpKVDriver::VEKHttpKVDriver (PROXY %s DETECTED %s:%d)", variables.protocol,
             proxy ? proxy->host.c_str() : "NONE", proxy ? proxy->port : variables.default_port);
  return proxy;
}

}  // namespace

const http::ProxySettings& ReadProxySettings(const http::Trace& trace) {
  static const auto& settings =
      *new http::ProxySettings{Detect(kPlain, trace), Detect(kSecure, trace)};
  return settings;
}
