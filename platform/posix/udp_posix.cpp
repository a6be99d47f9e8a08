/*
 * Wraps non-blocking IPv4 UDP sockets and hides socket addresses in an opaque byte block with a
 * length. Addresses enter that block from name lookup, from a received datagram or from a number
 * and port, and are checked again before they are used for sending or taken apart. A caller opens
 * a socket, may wait for input, then receives until nothing is left; sending and receiving do not
 * block.
 */
#include "platform/udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool to_sockaddr(const plat_udp_addr& a, sockaddr_in* out) {
    // The length must cover a whole sockaddr_in and stay within the storage, so the copy below
    // reads only filled bytes. The family test then turns away other kinds of address.
    if (a.len < static_cast<int>(sizeof(sockaddr_in)) || a.len > static_cast<int>(sizeof(a.data))) return false;
    std::memcpy(out, a.data, sizeof(*out));
    return out->sin_family == AF_INET;
}

plat_udp_addr from_sockaddr(const sockaddr_in& in) {
    plat_udp_addr a{};
    std::memcpy(a.data, &in, sizeof(in));
    a.len = static_cast<int>(sizeof(in));
    return a;
}

bool parse_ipv4(const char* text, in_addr* out) {
    return text && inet_pton(AF_INET, text, out) == 1;
}

// Passing the port as a numeric service string lets getaddrinfo fill in both address and port. The
// first IPv4 entry is taken, and the list is freed on both outcomes.
bool resolve_first(const char* host, int port, sockaddr_in* out) {
    if (!host || port < 0 || port > 65535) return false;
    char service[8];
    std::snprintf(service, sizeof(service), "%d", port);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, service, &hints, &found) != 0 || !found) return false;
    bool ok = false;
    for (addrinfo* i = found; i && !ok; i = i->ai_next) {
        if (i->ai_family == AF_INET && i->ai_addrlen >= sizeof(sockaddr_in)) {
            std::memcpy(out, i->ai_addr, sizeof(*out));
            ok = true;
        }
    }
    freeaddrinfo(found);
    return ok;
}

}  // namespace

// A null bind address means all interfaces, and port 0 lets the kernel pick a free port, which
// plat_udp_local_port can then report. The bind address must be numeric, as no name lookup is done
// here.
plat_udp plat_udp_open(const char* bind_address, int port) {
    if (port < 0 || port > 65535) return kPlatUdpClosed;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind_address && !parse_ipv4(bind_address, &local.sin_addr)) return kPlatUdpClosed;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return kPlatUdpClosed;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        close(fd);
        return kPlatUdpClosed;
    }
    return fd;
}

void plat_udp_close(plat_udp socket) {
    if (socket >= 0) close(static_cast<int>(socket));
}

int plat_udp_local_port(plat_udp socket) {
    if (socket < 0) return -1;
    sockaddr_in local{};
    socklen_t len = sizeof(local);
    if (getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&local), &len) != 0) return -1;
    return ntohs(local.sin_port);
}

int plat_udp_send(plat_udp socket, const void* bytes, int length, const plat_udp_addr& to) {
    sockaddr_in peer{};
    if (socket < 0 || length < 0 || !to_sockaddr(to, &peer)) return -1;
    const ssize_t sent = sendto(static_cast<int>(socket), bytes, static_cast<size_t>(length), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&peer), sizeof(peer));
    return sent < 0 ? -1 : static_cast<int>(sent);
}

int plat_udp_recv(plat_udp socket, void* buffer, int capacity, plat_udp_addr* from) {
    if (socket < 0 || capacity < 0) return PLAT_UDP_FAILED;
    sockaddr_storage source{};
    socklen_t source_len = sizeof(source);
    // MSG_TRUNC: the datagram's real length, so that a longer one is seen as such.
    const ssize_t got = recvfrom(static_cast<int>(socket), buffer, static_cast<size_t>(capacity), MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&source), &source_len);
    // An empty queue is kept apart from a real error, so a polling caller can tell "try later"
    // from "broken". Zero is neither: it is a valid empty datagram.
    if (got < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? PLAT_UDP_NOTHING : PLAT_UDP_FAILED;
    if (from) {
        *from = plat_udp_addr{};
        const size_t keep = source_len < sizeof(from->data) ? source_len : sizeof(from->data);
        std::memcpy(from->data, &source, keep);
        from->len = static_cast<int>(keep);
    }
    // The result may exceed capacity: a 1500-byte datagram read into 512 bytes returns 1500 with
    // only 512 stored. Compare it with capacity before using the buffer.
    return got > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(got);
}

int plat_udp_wait(plat_udp socket, uint32_t us) {
    if (socket < 0) return -1;
    // Waits are capped at one second, so a longer wait needs repeated calls. 1500 us becomes 0 s
    // and 1500000 ns.
    if (us > 1000000u) us = 1000000u;
    pollfd p{static_cast<int>(socket), POLLIN, 0};
    const timespec t{static_cast<time_t>(us / 1000000u), static_cast<long>(us % 1000000u) * 1000L};
    const int r = ppoll(&p, 1, &t, nullptr);
    // An interrupted wait looks like a timeout, so 0 does not prove that the full time has passed.
    if (r < 0) return errno == EINTR ? 0 : -1;
    return r > 0 && (p.revents & POLLIN) ? 1 : 0;
}

bool plat_udp_resolve(const char* host, int port, plat_udp_addr* out) {
    sockaddr_in found{};
    if (!out || !resolve_first(host, port, &found)) return false;
    *out = from_sockaddr(found);
    return true;
}

bool plat_udp_route_address(const char* toward, int port, plat_udp_addr* out) {
    sockaddr_in peer{};
    if (!out || !resolve_first(toward, port, &peer)) return false;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in local{};
    socklen_t len = sizeof(local);
    // Connecting a UDP socket sends nothing; it makes the kernel choose a route and a local
    // address, which getsockname then reads. The port returned belongs to this temporary socket,
    // which is closed before returning.
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_family == AF_INET;
    close(fd);
    if (ok) *out = from_sockaddr(local);
    return ok;
}

// Both arguments are in host byte order and are stored in network order; plat_udp_addr_ipv4
// reverses this.
plat_udp_addr plat_udp_addr_make(uint32_t ipv4, uint16_t port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(ipv4);
    return from_sockaddr(in);
}

// Either output may be null when it is not wanted, and neither is written when the address is
// rejected.
bool plat_udp_addr_ipv4(const plat_udp_addr& a, uint32_t* ipv4, uint16_t* port) {
    sockaddr_in in{};
    if (!to_sockaddr(a, &in)) return false;
    if (ipv4) *ipv4 = ntohl(in.sin_addr.s_addr);
    if (port) *port = ntohs(in.sin_port);
    return true;
}
