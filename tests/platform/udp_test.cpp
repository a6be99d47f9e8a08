// The netplay UDP socket on the loopback address: non-blocking receive, whole
// lengths of long and empty datagrams, ports, and no inheritance by children.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/hostsync.h"
#include "platform/process.h"
#include "platform/udp.h"
#include "support/reserved_udp_port.h"

namespace VAVODO_TEST_FILE {

constexpr uint32_t kLoopback = 0x7F000001u;

// Owns one socket for the length of a scope. Copying is deleted because two owners would close the
// same handle twice. A failed open leaves s at kPlatUdpClosed, which the destructor may still pass
// to close, so tests check s before using it.
struct Socket {
    plat_udp s = kPlatUdpClosed;
    explicit Socket(int port = 0) : s(plat_udp_open("127.0.0.1", port)) {}
    ~Socket() { plat_udp_close(s); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    // Asks the socket for its port, since with port 0 the number is known only after the open.
    // Needs an open socket: a closed one reports -1, which the cast would turn into port 65535.
    plat_udp_addr addr() const { return plat_udp_addr_make(kLoopback, static_cast<uint16_t>(plat_udp_local_port(s))); }
};

// Receives with a bounded number of short waits: loopback delivery is quick
// but not synchronous on every system.
int recv_bounded(const Socket& at, void* buffer, int capacity, plat_udp_addr* from) {
    int got = PLAT_UDP_NOTHING;
    // Only PLAT_UDP_NOTHING is tried again. A length, zero included, or a failure ends the loop at
    // once, and after 200 empty looks the caller gets PLAT_UDP_NOTHING.
    for (int i = 0; i < 200 && got == PLAT_UDP_NOTHING; i++) {
        got = plat_udp_recv(at.s, buffer, capacity, from);
        if (got == PLAT_UDP_NOTHING) hs_sleep(5, false);
    }
    return got;
}

TEST(Udp, OpensOnASystemPortAndReportsNothingWaitingAtOnce) {
    Socket a;
    ASSERT_NE(a.s, kPlatUdpClosed);
    const int port = plat_udp_local_port(a.s);
    EXPECT_GT(port, 0);
    EXPECT_LE(port, 65535);
    char buffer[16];
    plat_udp_addr from{};
    EXPECT_EQ(plat_udp_recv(a.s, buffer, sizeof(buffer), &from), PLAT_UDP_NOTHING);
}

TEST(Udp, RefusesBadOpensAndClosedSockets) {
    // One step outside each end of the range 0 to 65535; 0 itself is valid and lets the system
    // choose.
    EXPECT_EQ(plat_udp_open("127.0.0.1", -1), kPlatUdpClosed);
    EXPECT_EQ(plat_udp_open("127.0.0.1", 65536), kPlatUdpClosed);
    EXPECT_EQ(plat_udp_open("not an address", 0), kPlatUdpClosed);
    char buffer[4];
    EXPECT_EQ(plat_udp_recv(kPlatUdpClosed, buffer, 4, nullptr), PLAT_UDP_FAILED);
    EXPECT_EQ(plat_udp_send(kPlatUdpClosed, buffer, 4, plat_udp_addr_make(kLoopback, 9)), -1);
    EXPECT_EQ(plat_udp_local_port(kPlatUdpClosed), -1);
    // Closing a closed socket must be harmless: Socket's destructor does it after a failed open.
    plat_udp_close(kPlatUdpClosed);
}

// The wait between two looks at the socket: it ends with the answer that a
// datagram waits once one came (still there for the receive), with the
// time passed while none did, and waits nothing without a socket.
TEST(Udp, AWaitEndsWithADatagramOrTheTimeAndNeedsASocket) {
    Socket a, b;
    ASSERT_NE(a.s, kPlatUdpClosed);
    ASSERT_NE(b.s, kPlatUdpClosed);
    EXPECT_EQ(plat_udp_wait(a.s, 250), 0) << "nothing came";
    EXPECT_EQ(plat_udp_wait(a.s, 0), 0) << "no time, nothing waiting";
    EXPECT_EQ(plat_udp_wait(kPlatUdpClosed, 250), -1);
    const char hello[] = "hi";
    ASSERT_EQ(plat_udp_send(b.s, hello, 2, a.addr()), 2);
    int woke = 0;
    // A wait that ends with 0 is repeated, while -1 also leaves the loop, so an error fails the
    // check below instead of being retried.
    for (int i = 0; i < 200 && woke == 0; i++) woke = plat_udp_wait(a.s, 5000);
    EXPECT_EQ(woke, 1) << "the datagram came";
    EXPECT_EQ(plat_udp_wait(a.s, 0), 1) << "it waits until received";
    char buffer[8];
    EXPECT_EQ(plat_udp_recv(a.s, buffer, sizeof(buffer), nullptr), 2);
    EXPECT_EQ(plat_udp_wait(a.s, 0), 0) << "received";
}

// A reserved port: a number the system chose would be free for any other
// process's bind between the close and the second open.
TEST(Udp, ABoundPortInUseFailsAndIsFreeAgainAfterClose) {
    const vavodo_test::ReservedUdpPort reserved;
    const int port = reserved.port();
    ASSERT_GT(port, 0);
    {
        Socket a(port);
        ASSERT_NE(a.s, kPlatUdpClosed);
        EXPECT_EQ(plat_udp_local_port(a.s), port);
        EXPECT_EQ(plat_udp_open("127.0.0.1", port), kPlatUdpClosed);
    }
    // The first socket was closed at the end of the block above, so this open shows that closing
    // gives the port back.
    Socket again(port);
    EXPECT_NE(again.s, kPlatUdpClosed);
}

TEST(Udp, SendsAndReceivesWithTheSourceAddress) {
    Socket a, b;
    ASSERT_NE(a.s, kPlatUdpClosed);
    ASSERT_NE(b.s, kPlatUdpClosed);
    const char hello[] = "MKN1 hello";
    ASSERT_EQ(plat_udp_send(a.s, hello, 10, b.addr()), 10);
    char buffer[64] = {};
    plat_udp_addr from{};
    ASSERT_EQ(recv_bounded(b, buffer, sizeof(buffer), &from), 10);
    EXPECT_EQ(std::memcmp(buffer, hello, 10), 0);
    // The source must be the sender's own bound address, so a reply sent to it would reach a.
    EXPECT_TRUE(plat_udp_addr_same(from, a.addr()));
    EXPECT_FALSE(plat_udp_addr_same(from, b.addr()));
    char text[32];
    plat_udp_addr_text(from, text, sizeof(text));
    EXPECT_EQ(std::string(text), "127.0.0.1:" + std::to_string(plat_udp_local_port(a.s)));
}

TEST(Udp, ALongDatagramIsReportedLongerThanTheBuffer) {
    Socket a, b;
    std::vector<unsigned char> big(3000, 0xA5);
    ASSERT_EQ(plat_udp_send(a.s, big.data(), 3000, b.addr()), 3000);
    // Eight spare zero bytes follow the 2048 offered to the receive. The payload is all 0xA5, so a
    // write past the capacity would show at index 2048.
    std::vector<unsigned char> buffer(2048 + 8, 0);
    plat_udp_addr from{};
    const int got = recv_bounded(b, buffer.data(), 2048, &from);
    // Any length above the capacity marks a cut datagram; the full 3000 is not demanded.
    EXPECT_GT(got, 2048);
    EXPECT_EQ(buffer[2048], 0) << "nothing written past the buffer";
    // The next datagram comes whole after the long one.
    ASSERT_EQ(plat_udp_send(a.s, big.data(), 20, b.addr()), 20);
    // Getting 20 shows that the unread rest of the long datagram was dropped rather than delivered
    // as the next one.
    EXPECT_EQ(recv_bounded(b, buffer.data(), 2048, &from), 20);
}

TEST(Udp, AnEmptyDatagramIsADatagramOfLengthZero) {
    Socket a, b;
    char none = 0;
    ASSERT_EQ(plat_udp_send(a.s, &none, 0, b.addr()), 0);
    char buffer[16];
    plat_udp_addr from{};
    // Zero is a successful receive here, and the sender's address is filled in although no payload
    // came. The last receive then finds nothing, so the empty datagram was taken from the queue.
    EXPECT_EQ(recv_bounded(b, buffer, sizeof(buffer), &from), 0);
    EXPECT_TRUE(plat_udp_addr_same(from, a.addr()));
    EXPECT_EQ(plat_udp_recv(b.s, buffer, sizeof(buffer), &from), PLAT_UDP_NOTHING);
}

TEST(Udp, AddressRecordsCompareFamilyPortAndAddress) {
    const plat_udp_addr a = plat_udp_addr_make(kLoopback, 5000);
    EXPECT_TRUE(plat_udp_addr_same(a, plat_udp_addr_make(kLoopback, 5000)));
    EXPECT_FALSE(plat_udp_addr_same(a, plat_udp_addr_make(kLoopback, 5001)));
    EXPECT_FALSE(plat_udp_addr_same(a, plat_udp_addr_make(0xC0A80007u, 5000)));
    plat_udp_addr empty{};
    // A zeroed record names no address and is not the same even as itself, so two unset addresses
    // never pass for one peer.
    EXPECT_FALSE(plat_udp_addr_same(empty, empty));
    char text[32];
    // Octets from the top byte down: 0xC0 is 192, 0xA8 is 168, then 0 and 7.
    plat_udp_addr_text(plat_udp_addr_make(0xC0A80007u, 6000), text, sizeof(text));
    EXPECT_STREQ(text, "192.168.0.7:6000");
    plat_udp_addr_text(empty, text, sizeof(text));
    EXPECT_STREQ(text, "?");
    uint32_t ip = 0;
    uint16_t port = 0;
    ASSERT_TRUE(plat_udp_addr_ipv4(a, &ip, &port));
    EXPECT_EQ(ip, kLoopback);
    EXPECT_EQ(port, 5000);
}

TEST(Udp, ResolvesLoopbackNamesAndFindsTheRouteAddress) {
    plat_udp_addr out{};
    ASSERT_TRUE(plat_udp_resolve("127.0.0.1", 6000, &out));
    EXPECT_TRUE(plat_udp_addr_same(out, plat_udp_addr_make(kLoopback, 6000)));
    ASSERT_TRUE(plat_udp_resolve("localhost", 6001, &out));
    uint32_t ip = 0;
    uint16_t port = 0;
    ASSERT_TRUE(plat_udp_addr_ipv4(out, &ip, &port));
    // Any address in 127.x.x.x is accepted for the name, not just 127.0.0.1.
    EXPECT_EQ(ip >> 24, 127u);
    EXPECT_EQ(port, 6001);
    // Refused rather than cut to 16 bits, which would give port 4464.
    EXPECT_FALSE(plat_udp_resolve("127.0.0.1", 70000, &out));
    ASSERT_TRUE(plat_udp_route_address("127.0.0.1", 6000, &out));
    // The port pointer may be null when only the address is wanted.
    ASSERT_TRUE(plat_udp_addr_ipv4(out, &ip, nullptr));
    EXPECT_EQ(ip >> 24, 127u);
}

TEST(Udp, TheSocketIsNotInheritedByAStartedChild) {
    const vavodo_test::ReservedUdpPort reserved;
    const int port = reserved.port();
    ASSERT_GT(port, 0);
    {
        Socket a(port);
        ASSERT_NE(a.s, kPlatUdpClosed);
        // A child that outlives our socket: had it inherited the socket, the port would stay taken.
#ifdef _WIN32
        ASSERT_TRUE(plat_process_start("cmd.exe /c ping -n 3 127.0.0.1 > nul", nullptr));
#else
        ASSERT_TRUE(plat_process_start("sleep 2", nullptr));
#endif
    }
    // Opened while the child should still be running, about two seconds; once it has ended, an
    // inherited socket would be gone too and this check would prove nothing.
    Socket again(port);
    EXPECT_NE(again.s, kPlatUdpClosed);
}

}  // namespace
