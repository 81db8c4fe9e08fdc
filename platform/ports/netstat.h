// The TCP ports in use on this machine.
#pragma once

namespace ZORSysNetstatInfo {

// On any address, IPv4 or IPv6. False when the kernel's tables cannot be read.
bool IsListening(int port);

}  // namespace ZORSysNetstatInfo
