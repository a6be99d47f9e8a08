// One IPv4 UDP socket for netplay: non-blocking, not inherited by started
// processes, with connection-reset reports switched off on Windows. Peers are
// kept as opaque address records of at most 128 bytes (the system's own
// address layout) with their length.
#pragma once
#include <cstdint>

// A socket handle; kPlatUdpClosed when there is none.
using plat_udp = int64_t;
inline constexpr plat_udp kPlatUdpClosed = -1;

// A peer's address as the system gives it.
struct plat_udp_addr {
    uint8_t data[128];
    int len;
};

// Results of plat_udp_recv besides a datagram's length.
enum : int {
    PLAT_UDP_NOTHING = -1,  // nothing is waiting
    PLAT_UDP_FAILED = -2,   // any other receive error
};

// Opens a socket bound to `bind_address` (IPv4 dotted text; null binds every
// local address) and `port` (0 lets the system choose). kPlatUdpClosed when
// the address is not IPv4 text, the port lies outside 0 to 65535, the system's
// sockets cannot start or the port is in use.
plat_udp plat_udp_open(const char* bind_address, int port);
// Closes the socket (nothing for kPlatUdpClosed).
void plat_udp_close(plat_udp socket);
// The bound local port, or -1.
int plat_udp_local_port(plat_udp socket);

// Sends one datagram; its length, or -1 on failure.
int plat_udp_send(plat_udp socket, const void* bytes, int length, const plat_udp_addr& to);
// Receives one datagram into `buffer` and its source into `from`. Answers the
// datagram's whole length, also when it is longer than `capacity` (only the
// first `capacity` bytes are kept), 0 for an empty datagram, or one of the
// results above.
int plat_udp_recv(plat_udp socket, void* buffer, int capacity, plat_udp_addr* from);

// Waits until a datagram is waiting on the socket or `us` microseconds (at
// most a second) passed, whichever comes first: 1 a datagram is waiting, 0
// the time passed, -1 no wait was possible (no socket, or the system
// refused), and nothing was waited.
int plat_udp_wait(plat_udp socket, uint32_t us);

// Resolves `host` with `port` as decimal text, IPv4 datagram addresses only;
// the first result. False when nothing is found or the port is outside 0 to
// 65535.
bool plat_udp_resolve(const char* host, int port, plat_udp_addr* out);
// The local address the system would send from toward `toward` (IPv4 text or
// a name) on `port`, through a connected socket; nothing is sent.
bool plat_udp_route_address(const char* toward, int port, plat_udp_addr* out);

// Same family, port and IPv4 address.
bool plat_udp_addr_same(const plat_udp_addr& a, const plat_udp_addr& b);
// The record of IPv4 address `ipv4` (127.0.0.1 is 0x7F000001) and `port`.
plat_udp_addr plat_udp_addr_make(uint32_t ipv4, uint16_t port);
// "%u.%u.%u.%u:%u" into `out` (at least 22 bytes); "?" for a record that is
// not IPv4.
void plat_udp_addr_text(const plat_udp_addr& a, char* out, int capacity);
// The IPv4 address and port of a record; false when it is not IPv4.
bool plat_udp_addr_ipv4(const plat_udp_addr& a, uint32_t* ipv4, uint16_t* port);
