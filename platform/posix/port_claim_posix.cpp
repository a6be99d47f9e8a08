#include "platform/port_claim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

plat_port_claim plat_port_claim_open(const char* bind_address, int port) {
    if (!bind_address || port < 1 || port > 65535) return kPlatPortUnclaimed;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, bind_address, &local.sin_addr) != 1) return kPlatPortUnclaimed;
    // No SO_REUSEADDR: a second claim of the number must fail.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kPlatPortUnclaimed;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return kPlatPortUnclaimed;
    }
    return fd;
}

void plat_port_claim_close(plat_port_claim claim) {
    if (claim >= 0) close(static_cast<int>(claim));
}
