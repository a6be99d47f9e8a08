#include "support/reserved_udp_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <mutex>

#include "platform/system.h"
#include "platform/udp.h"

namespace vavodo_test {
namespace {

// Where the next search starts, as an offset into the range: each process
// starts elsewhere (fewer claims tried in vain when many start at once) and
// moves on past what it was given, so that a number it just gave back is not
// the next one it hands out.
std::atomic<uint32_t>& next_offset() {
    static std::atomic<uint32_t> offset{static_cast<uint32_t>(plat_perf_counter()) ^ (plat_thread_id() * 2654435761u)};
    return offset;
}

}  // namespace

ReservedUdpPort::ReservedUdpPort(int first, int last) {
    if (first < 1 || last > 65535 || first > last) {
        ADD_FAILURE() << "no UDP port range " << first << "-" << last;
        return;
    }
    const uint32_t count = static_cast<uint32_t>(last - first + 1);
    const uint32_t start = next_offset().load();
    for (uint32_t i = 0; i < count; i++) {
        const int port = first + static_cast<int>((start + i) % count);
        const plat_port_claim claim = plat_port_claim_open("127.0.0.1", port);
        if (claim == kPlatPortUnclaimed) continue;
        // Claimed: the UDP port must be free too, as the child will bind it.
        const plat_udp probe = plat_udp_open("127.0.0.1", port);
        if (probe == kPlatUdpClosed) {
            plat_port_claim_close(claim);
            continue;
        }
        plat_udp_close(probe);
        next_offset().store((start + i + 1) % count);
        port_ = port;
        claim_ = claim;
        return;
    }
    ADD_FAILURE() << "no UDP port of 127.0.0.1 to reserve in " << first << "-" << last
                  << ": every one is claimed or bound";
}

ReservedUdpPort::~ReservedUdpPort() { release(); }

ReservedUdpPort::ReservedUdpPort(ReservedUdpPort&& other) noexcept : port_(other.port_), claim_(other.claim_) {
    other.port_ = 0;
    other.claim_ = kPlatPortUnclaimed;
}

ReservedUdpPort& ReservedUdpPort::operator=(ReservedUdpPort&& other) noexcept {
    if (this != &other) {
        release();
        port_ = other.port_;
        claim_ = other.claim_;
        other.port_ = 0;
        other.claim_ = kPlatPortUnclaimed;
    }
    return *this;
}

void ReservedUdpPort::release() {
    plat_port_claim_close(claim_);
    claim_ = kPlatPortUnclaimed;
    port_ = 0;
}

namespace {

// The bare numbers handed out, held until their test ends: a program of many
// tests would otherwise hold a good part of the range, with other programs
// doing the same at once.
class TestPorts : public testing::EmptyTestEventListener {
public:
    static TestPorts& get() {
        // Owned by GoogleTest's listener list once appended.
        static TestPorts* const ports = [] {
            auto* p = new TestPorts;
            testing::UnitTest::GetInstance()->listeners().Append(p);
            return p;
        }();
        return *ports;
    }
    int add(int first, int last) {
        std::lock_guard<std::mutex> guard(lock_);
        return held_.emplace_back(first, last).port();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        std::lock_guard<std::mutex> guard(lock_);
        held_.clear();
    }

private:
    std::mutex lock_;
    std::list<ReservedUdpPort> held_;
};

}  // namespace

int test_udp_port(int first, int last) { return TestPorts::get().add(first, last); }

}  // namespace vavodo_test
