// Reserved UDP ports for another program: the platform's port claim (a TCP
// number held once, its UDP twin still free), and reservations that never
// share a port, within this process or with another one, cover their range
// from its first port to its last and fail clearly when it is all taken.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/port_claim.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/udp.h"
#include "support/own_cases.h"
#include "support/reserved_udp_port.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {
using vavodo_test::ReservedUdpPort;

// Numbers these tests name themselves: outside the reservations' own range
// (no other test process takes them), and one set per tier so that both
// tiers can run this file at once.
#ifdef _WIN32
constexpr int kOwn = 24100;
#else
constexpr int kOwn = 24000;
#endif
static_assert(kOwn > vavodo_test::kReservedUdpLast || kOwn + 13 < vavodo_test::kReservedUdpFirst);

// The children's side of the cross-process cases: where they write their ports.
constexpr char kChildOut[] = "VAVODO_RESERVED_PORT_CHILD";
constexpr char kBareChildOut[] = "VAVODO_RESERVED_BARE_PORT_CHILD";

std::string no_port_of(int first, int last) {
    return "no UDP port of 127.0.0.1 to reserve in " + std::to_string(first) + "-" + std::to_string(last);
}

TEST(PortClaim, HoldsItsNumberOnceForTcpAndLeavesTheUdpPortFree) {
    const int port = kOwn;
    const plat_port_claim claim = plat_port_claim_open("127.0.0.1", port);
    ASSERT_NE(claim, kPlatPortUnclaimed);
    EXPECT_EQ(plat_port_claim_open("127.0.0.1", port), kPlatPortUnclaimed) << "a second claim";
    const plat_udp udp = plat_udp_open("127.0.0.1", port);
    EXPECT_NE(udp, kPlatUdpClosed) << "the UDP port stays free for the child";
    plat_udp_close(udp);
    plat_port_claim_close(claim);
    const plat_port_claim again = plat_port_claim_open("127.0.0.1", port);
    EXPECT_NE(again, kPlatPortUnclaimed) << "given back at its close";
    plat_port_claim_close(again);
    plat_port_claim_close(kPlatPortUnclaimed);
}

TEST(PortClaim, RefusesPortsOutsideTheRangeAndBadAddresses) {
    EXPECT_EQ(plat_port_claim_open("127.0.0.1", 0), kPlatPortUnclaimed) << "a claim needs a number";
    EXPECT_EQ(plat_port_claim_open("127.0.0.1", 65536), kPlatPortUnclaimed);
    EXPECT_EQ(plat_port_claim_open("not an address", kOwn), kPlatPortUnclaimed);
    EXPECT_EQ(plat_port_claim_open(nullptr, kOwn), kPlatPortUnclaimed);
    // The last port: above the Linux ephemeral range (this tier and Wine's).
    const plat_port_claim last = plat_port_claim_open("127.0.0.1", 65535);
    EXPECT_NE(last, kPlatPortUnclaimed);
    plat_port_claim_close(last);
}

TEST(PortClaim, IsNotInheritedByAStartedChild) {
    const int port = kOwn + 12;
    const plat_port_claim claim = plat_port_claim_open("127.0.0.1", port);
    ASSERT_NE(claim, kPlatPortUnclaimed);
    // A child that outlives the claim: had it inherited it, the number would stay taken.
#ifdef _WIN32
    ASSERT_TRUE(plat_process_start("cmd.exe /c ping -n 3 127.0.0.1 > nul", nullptr));
#else
    ASSERT_TRUE(plat_process_start("sleep 2", nullptr));
#endif
    plat_port_claim_close(claim);
    const plat_port_claim again = plat_port_claim_open("127.0.0.1", port);
    EXPECT_NE(again, kPlatPortUnclaimed);
    plat_port_claim_close(again);
}

// Many at once, all different, each in the range, its number claimed and its
// UDP port free to bind.
TEST(ReservedUdpPort, TwoReservationsNeverShareAPort) {
    std::vector<ReservedUdpPort> held(64);
    std::set<int> ports;
    for (const ReservedUdpPort& r : held) {
        const int port = r.port();
        ASSERT_GE(port, vavodo_test::kReservedUdpFirst);
        ASSERT_LE(port, vavodo_test::kReservedUdpLast);
        EXPECT_TRUE(ports.insert(port).second) << port << " handed out twice";
        EXPECT_EQ(plat_port_claim_open("127.0.0.1", port), kPlatPortUnclaimed) << port << " not claimed";
        const plat_udp udp = plat_udp_open("127.0.0.1", port);
        EXPECT_NE(udp, kPlatUdpClosed) << port;
        plat_udp_close(udp);
    }
    const int test_port = vavodo_test::test_udp_port();
    EXPECT_GT(test_port, 0);
    EXPECT_EQ(ports.count(test_port), 0u) << "the bare numbers are apart too";
}

// A bare number is held while its test runs.
TEST(ReservedUdpPort, ATestsBareNumberIsHeldWhileItRuns) {
    const int port = kOwn + 13;
    ASSERT_EQ(vavodo_test::test_udp_port(port, port), port);
    EXPECT_EQ(plat_port_claim_open("127.0.0.1", port), kPlatPortUnclaimed);
}

// Run again as a child (kBareChildOut set), twice in one process: each run
// takes the same bare number, which the second gets only if the first one's
// end gave it back, and writes what it was given.
TEST(ReservedUdpPortChild, TakesABareNumber) {
    char* out = plat_env_get(kBareChildOut);
    if (!out) return;
    const std::string path = out;
    std::free(out);
    const int port = vavodo_test::test_udp_port(kOwn + 13, kOwn + 13);
    std::ofstream(path, std::ios::app) << port << "\n";
}

// Runs this program's cases `filter` (with `more` switches) in a child with
// `variable` naming the file `out` it writes; the child ended with 0.
void run_child(const std::string& filter, const std::string& more, const char* variable,
               const std::filesystem::path& out, const std::filesystem::path& folder) {
    plat_env_set(variable, out.string().c_str());
    const int code = vavodo_test::run_own_cases(filter, more, folder);
    plat_env_set(variable, nullptr);
    ASSERT_NE(code, -1) << "the child ran";
    EXPECT_EQ(code, 0);
}

// The end of a test is seen in a child process of its own, which runs the
// case above twice: a case here cannot see its own end, and one that saw
// another case's would depend on running after it.
TEST(ReservedUdpPort, ATestsBareNumberIsGivenBackAtItsEnd) {
    vavodo_test::TempDir dir("reserved_port_bare");
    const std::filesystem::path out = dir.path() / "ports.txt";
    run_child("ReservedUdpPortChild.TakesABareNumber", " --gtest_repeat=2 --gtest_shuffle=0", kBareChildOut, out,
              dir.path());
    if (HasFatalFailure()) return;
    std::vector<int> taken;
    std::ifstream in(out);
    for (int port; in >> port;) taken.push_back(port);
    EXPECT_EQ(taken, (std::vector<int>{kOwn + 13, kOwn + 13})) << "taken by the first run and by the second";
}

// A range of three gives its first, middle and last port, then a failure
// that names it, without waiting; a port given back is handed out again.
TEST(ReservedUdpPort, ARangeGivesItsFirstAndLastPortThenFailsClearly) {
    const int first = kOwn + 1, last = kOwn + 3;
    std::vector<ReservedUdpPort> held;
    for (int i = 0; i < 3; i++) held.emplace_back(first, last);
    std::set<int> ports;
    for (const ReservedUdpPort& r : held) ports.insert(r.port());
    EXPECT_EQ(ports, (std::set<int>{first, first + 1, last}));
    int port = -1;
    EXPECT_NONFATAL_FAILURE(port = ReservedUdpPort(first, last).port(), no_port_of(first, last));
    EXPECT_EQ(port, 0);

    const int given_back = held[1].port();
    held[1] = ReservedUdpPort(kOwn + 4, kOwn + 4);
    EXPECT_EQ(held[1].port(), kOwn + 4) << "a range of one port";
    EXPECT_EQ(ReservedUdpPort(first, last).port(), given_back);
}

// A number already claimed, or whose UDP port something bound, is passed
// over; each alone in a range of one is no port.
TEST(ReservedUdpPort, PassesOverAClaimedNumberAndABoundUdpPort) {
    const int claimed = kOwn + 5, bound = kOwn + 6, free = kOwn + 7;
    const plat_port_claim claim = plat_port_claim_open("127.0.0.1", claimed);
    ASSERT_NE(claim, kPlatPortUnclaimed);
    const plat_udp udp = plat_udp_open("127.0.0.1", bound);
    ASSERT_NE(udp, kPlatUdpClosed);
    EXPECT_EQ(ReservedUdpPort(claimed, free).port(), free);
    int port = -1;
    EXPECT_NONFATAL_FAILURE(port = ReservedUdpPort(claimed, claimed).port(), no_port_of(claimed, claimed));
    EXPECT_EQ(port, 0);
    EXPECT_NONFATAL_FAILURE(port = ReservedUdpPort(bound, bound).port(), no_port_of(bound, bound));
    EXPECT_EQ(port, 0);
    // The number stays claimable once the UDP probe gave it back.
    const plat_port_claim after = plat_port_claim_open("127.0.0.1", bound);
    EXPECT_NE(after, kPlatPortUnclaimed) << "a passed-over number is not kept";
    plat_port_claim_close(after);
    plat_udp_close(udp);
    plat_port_claim_close(claim);
}

TEST(ReservedUdpPort, RefusesARangeOfNoPorts) {
    struct Row {
        int first, last;
    } const rows[] = {{0, 5}, {65530, 65536}, {kOwn + 9, kOwn + 8}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.first) + "-" + std::to_string(r.last));
        int port = -1;
        EXPECT_NONFATAL_FAILURE(port = ReservedUdpPort(r.first, r.last).port(),
                                "no UDP port range " + std::to_string(r.first) + "-" + std::to_string(r.last));
        EXPECT_EQ(port, 0);
    }
    EXPECT_EQ(ReservedUdpPort(65535, 65535).port(), 65535) << "the last port there is";
}

// Run again as a child (kChildOut set): reserves from the parent's range and
// one port beyond it, and writes what it was given.
TEST(ReservedUdpPortChild, Body) {
    char* out = plat_env_get(kChildOut);
    if (!out) return;
    const std::string path = out;
    std::free(out);
    const int first = kOwn + 10, last = kOwn + 11;
    int port = -1;
    EXPECT_NONFATAL_FAILURE(port = ReservedUdpPort(first, last).port(), no_port_of(first, last));
    const ReservedUdpPort beyond(first, last + 1);
    std::ofstream(path) << port << " " << beyond.port() << "\n";
}

// The parent holds every port of a range; a child process is handed none of
// them, and the one port beyond.
TEST(ReservedUdpPort, AReservedPortIsNotHandedToAnotherProcess) {
    const int first = kOwn + 10, last = kOwn + 11;
    const ReservedUdpPort a(first, last), b(first, last);
    ASSERT_EQ(a.port() + b.port(), first + last);
    vavodo_test::TempDir dir("reserved_port_child");
    const std::filesystem::path out = dir.path() / "ports.txt";
    run_child("ReservedUdpPortChild.Body", "", kChildOut, out, dir.path());
    if (HasFatalFailure()) return;
    int in_range = -1, beyond = -1;
    std::ifstream(out) >> in_range >> beyond;
    EXPECT_EQ(in_range, 0) << "none of the parent's ports";
    EXPECT_EQ(beyond, last + 1);
}

}  // namespace VAVODO_TEST_FILE
