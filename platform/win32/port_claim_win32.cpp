#include "platform/port_claim.h"

// Winsock's headers come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "winsock_started.h"

#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

plat_port_claim plat_port_claim_open(const char* bind_address, int port) {
    if (!bind_address || port < 1 || port > 65535 || !plat_winsock_started()) return kPlatPortUnclaimed;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<u_short>(port));
    if (inet_pton(AF_INET, bind_address, &local.sin_addr) != 1) return kPlatPortUnclaimed;
    SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    // Older systems refuse the flag: plain socket, then the handle made not inheritable.
    if (s == INVALID_SOCKET) s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
    if (s == INVALID_SOCKET) return kPlatPortUnclaimed;
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    // Without it a socket asking SO_REUSEADDR could bind the claimed number.
    BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof(exclusive));
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 || listen(s, 1) != 0) {
        closesocket(s);
        return kPlatPortUnclaimed;
    }
    return static_cast<plat_port_claim>(s);
}

void plat_port_claim_close(plat_port_claim claim) {
    if (claim >= 0) closesocket(static_cast<SOCKET>(static_cast<uint64_t>(claim)));
}
