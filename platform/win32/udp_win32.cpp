#include "platform/udp.h"

// Winsock's headers come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "winsock_started.h"

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif
#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

bool plat_winsock_started() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

namespace {

SOCKET handle_of(plat_udp socket) {
    return static_cast<SOCKET>(static_cast<uint64_t>(socket));
}

bool to_sockaddr(const plat_udp_addr& a, sockaddr_in* out) {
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

bool resolve_first(const char* host, int port, sockaddr_in* out) {
    if (!host || port < 0 || port > 65535 || !plat_winsock_started()) return false;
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

SOCKET new_socket() {
    SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    // Older systems refuse the flag: plain socket, then the handle made not inheritable.
    if (s == INVALID_SOCKET) s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, 0);
    if (s != INVALID_SOCKET) SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return s;
}

}  // namespace

plat_udp plat_udp_open(const char* bind_address, int port) {
    if (port < 0 || port > 65535 || !plat_winsock_started()) return kPlatUdpClosed;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<u_short>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind_address && inet_pton(AF_INET, bind_address, &local.sin_addr) != 1) return kPlatUdpClosed;
    const SOCKET s = new_socket();
    if (s == INVALID_SOCKET) return kPlatUdpClosed;
    // A second socket on a port in use must fail, as on Linux.
    BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof(exclusive));
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        closesocket(s);
        return kPlatUdpClosed;
    }
    u_long non_blocking = 1;
    if (ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
        closesocket(s);
        return kPlatUdpClosed;
    }
    // An ICMP port-unreachable would otherwise fail the next receive.
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof(report), nullptr, 0, &returned, nullptr, nullptr);
    return static_cast<plat_udp>(s);
}

void plat_udp_close(plat_udp socket) {
    if (socket >= 0) closesocket(handle_of(socket));
}

int plat_udp_local_port(plat_udp socket) {
    if (socket < 0) return -1;
    sockaddr_in local{};
    int len = sizeof(local);
    if (getsockname(handle_of(socket), reinterpret_cast<sockaddr*>(&local), &len) != 0) return -1;
    return ntohs(local.sin_port);
}

int plat_udp_send(plat_udp socket, const void* bytes, int length, const plat_udp_addr& to) {
    sockaddr_in peer{};
    if (socket < 0 || length < 0 || !to_sockaddr(to, &peer)) return -1;
    const int sent = sendto(handle_of(socket), static_cast<const char*>(bytes), length, 0,
                            reinterpret_cast<const sockaddr*>(&peer), sizeof(peer));
    return sent == SOCKET_ERROR ? -1 : sent;
}

int plat_udp_recv(plat_udp socket, void* buffer, int capacity, plat_udp_addr* from) {
    if (socket < 0 || capacity < 0) return PLAT_UDP_FAILED;
    sockaddr_storage source{};
    int source_len = sizeof(source);
    const int got = recvfrom(handle_of(socket), static_cast<char*>(buffer), capacity, 0,
                             reinterpret_cast<sockaddr*>(&source), &source_len);
    int result = got;
    if (got == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) return PLAT_UDP_NOTHING;
        // Windows cuts a longer datagram and says so; its length is not told.
        if (error != WSAEMSGSIZE) return PLAT_UDP_FAILED;
        result = capacity + 1;
    }
    if (from) {
        *from = plat_udp_addr{};
        const int keep = source_len < static_cast<int>(sizeof(from->data)) ? source_len : static_cast<int>(sizeof(from->data));
        std::memcpy(from->data, &source, static_cast<size_t>(keep > 0 ? keep : 0));
        from->len = keep > 0 ? keep : 0;
    }
    return result;
}

// On Wine a datagram's arrival wakes this at once, where a timer's wait
// lasts the window server's millisecond ticks.
int plat_udp_wait(plat_udp socket, uint32_t us) {
    if (socket < 0) return -1;
    if (us > 1000000u) us = 1000000u;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(handle_of(socket), &readable);
    timeval t{static_cast<long>(us / 1000000u), static_cast<long>(us % 1000000u)};
    const int r = select(0, &readable, nullptr, nullptr, &t);
    if (r == SOCKET_ERROR) return -1;
    return r > 0 ? 1 : 0;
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
    const SOCKET s = new_socket();
    if (s == INVALID_SOCKET) return false;
    sockaddr_in local{};
    int len = sizeof(local);
    const bool ok = connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0 &&
                    getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_family == AF_INET;
    closesocket(s);
    if (ok) *out = from_sockaddr(local);
    return ok;
}

plat_udp_addr plat_udp_addr_make(uint32_t ipv4, uint16_t port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(ipv4);
    return from_sockaddr(in);
}

bool plat_udp_addr_ipv4(const plat_udp_addr& a, uint32_t* ipv4, uint16_t* port) {
    sockaddr_in in{};
    if (!to_sockaddr(a, &in)) return false;
    if (ipv4) *ipv4 = ntohl(in.sin_addr.s_addr);
    if (port) *port = ntohs(in.sin_port);
    return true;
}
