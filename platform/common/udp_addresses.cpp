// The UDP address record's comparison and text, in terms of its IPv4
// address and port (the same on every system).
#include <cstdio>

#include "platform/udp.h"

bool plat_udp_addr_same(const plat_udp_addr& a, const plat_udp_addr& b) {
    uint32_t ia = 0, ib = 0;
    uint16_t pa = 0, pb = 0;
    return plat_udp_addr_ipv4(a, &ia, &pa) && plat_udp_addr_ipv4(b, &ib, &pb) && ia == ib && pa == pb;
}

void plat_udp_addr_text(const plat_udp_addr& a, char* out, int capacity) {
    if (!out || capacity <= 0) return;
    uint32_t ip = 0;
    uint16_t port = 0;
    if (!plat_udp_addr_ipv4(a, &ip, &port)) {
        std::snprintf(out, static_cast<size_t>(capacity), "?");
        return;
    }
    std::snprintf(out, static_cast<size_t>(capacity), "%u.%u.%u.%u:%u", ip >> 24, (ip >> 16) & 255u, (ip >> 8) & 255u,
                  ip & 255u, static_cast<unsigned>(port));
}
