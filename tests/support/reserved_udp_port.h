// A UDP port of 127.0.0.1 for a program the test starts, or for a bind the
// test makes later, that no other process is handed in between.
//
// A socket bound to port 0 and closed again frees its number for the next
// ephemeral bind of any process (the test entries run many at once, on both
// tiers), and the child's bind then fails. So the numbers come from a fixed
// range below every system's ephemeral range (Linux 32768-60999, Windows
// 49152-65535; under Wine the Linux one), where no port-0 bind lands, and
// among the test processes each number is held by a TCP socket listening on
// it (platform/port_claim.h) for the life of the reservation: TCP and UDP
// ports are counted apart, so the child still binds the UDP port, while no
// other reservation, of this process or any other of either tier (Wine's
// sockets are the host's), can take the number. A listening socket rather
// than a lock file: the system gives it back when its process ends, however
// it ends. A claimed number whose UDP port is bound already (by anything
// else) is given back and the next one tried.
#pragma once
#include "platform/port_claim.h"

namespace vavodo_test {

// The range every reservation comes from unless a test names its own.
inline constexpr int kReservedUdpFirst = 23000, kReservedUdpLast = 23999;
static_assert(kReservedUdpFirst > 1023 && kReservedUdpLast < 32768, "unprivileged, below every ephemeral port");

class ReservedUdpPort {
public:
    // The next port of `first` to `last` that is neither claimed nor bound.
    // When every one is, adds a test failure naming the range and holds
    // nothing (port() is 0).
    ReservedUdpPort(int first = kReservedUdpFirst, int last = kReservedUdpLast);
    ~ReservedUdpPort();
    ReservedUdpPort(ReservedUdpPort&& other) noexcept;
    ReservedUdpPort& operator=(ReservedUdpPort&& other) noexcept;
    ReservedUdpPort(const ReservedUdpPort&) = delete;
    ReservedUdpPort& operator=(const ReservedUdpPort&) = delete;

    int port() const { return port_; }

private:
    void release();
    int port_ = 0;
    plat_port_claim claim_ = kPlatPortUnclaimed;
};

// A port reserved until the running test ends (until the program ends when
// no test runs), for helpers that hand out a bare number; 0 with a test
// failure when none was free.
int test_udp_port(int first = kReservedUdpFirst, int last = kReservedUdpLast);

}  // namespace vavodo_test
