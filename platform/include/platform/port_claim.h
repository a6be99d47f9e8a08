// A hold on a port number among the processes of this machine: a TCP socket
// bound to `bind_address` (IPv4 dotted text) and `port`, listening, that no
// other socket can bind while it is open (exclusive on Windows too) and that
// started processes do not inherit. TCP and UDP ports are counted apart, so
// the same number stays free for a UDP socket of anyone's.
#pragma once
#include <cstdint>

// A claim's handle; kPlatPortUnclaimed when there is none.
using plat_port_claim = int64_t;
inline constexpr plat_port_claim kPlatPortUnclaimed = -1;

// Claims `port` (1 to 65535) on `bind_address`; kPlatPortUnclaimed when the
// address is not IPv4 text, the port lies outside that range, the system's
// sockets cannot start or another socket holds the port.
plat_port_claim plat_port_claim_open(const char* bind_address, int port);
// Gives the port back (nothing for kPlatPortUnclaimed).
void plat_port_claim_close(plat_port_claim claim);
