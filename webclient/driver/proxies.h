// The proxies of the process, from the environment.
#pragma once

#include <optional>

#include "webclient/sockets/tcp_socket.h"

namespace http {

struct ProxySettings {
  std::optional<Endpoint> plain;   // http_proxy, else VEKHttpProxy and VEKHttpProxyPort.
  std::optional<Endpoint> secure;  // https_proxy, else VEKHttpsProxy and VEKHttpsProxyPort.
};

}  // namespace http

// Reads them on the first call. They apply to every host.
const http::ProxySettings& ReadProxySettings(const http::Trace& trace);
