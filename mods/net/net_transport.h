// The netplay transport: how the record's socket sends, receives and finds a
// host. The platform's UDP socket by default; a test wraps it (loss,
// duplication, delay) or makes a name fail without asking a name server.
#pragma once
#include "platform/udp.h"

struct net_transport {
    int (*send)(plat_udp socket, const void* bytes, int length, const plat_udp_addr& to) = plat_udp_send;
    int (*recv)(plat_udp socket, void* buffer, int capacity, plat_udp_addr* from) = plat_udp_recv;
    bool (*resolve)(const char* host, int port, plat_udp_addr* out) = plat_udp_resolve;
    // Until a datagram waits or the time passed (plat_udp_wait's answers).
    int (*wait)(plat_udp socket, uint32_t us) = plat_udp_wait;
};
