// A netplay record of its own on the heap, bound to the test's thread, on a
// test tick clock; helpers to craft datagrams and peers' addresses.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mods/net/net_packets.h"
#include "mods/net/net_state.h"
#include "platform/udp.h"
#include "runtime/clock.h"

namespace vavodo_test {

constexpr uint32_t kLoopbackIp = 0x7F000001u;

inline std::atomic<uint64_t>& packet_clock() {
    static std::atomic<uint64_t> ms{700000};  // not per player
    return ms;
}

class PacketTest : public ::testing::Test {
protected:
    void SetUp() override {
        n_ = std::make_unique<net_state>();
        net_bind_thread(n_.get());
        quiet();
        shown().clear();
        packet_clock().store(700000);
        mk_clock_override_for_tests([] { return packet_clock().load(); });
    }
    void TearDown() override {
        mk_clock_override_for_tests(nullptr);
        net_bind_thread(nullptr);
    }

    static plat_udp_addr addr(uint16_t port, uint32_t ip = kLoopbackIp) { return plat_udp_addr_make(ip, port); }
    void set_peer(int slot, const plat_udp_addr& a) {
        std::memcpy(n_->s_peer[slot], a.data, sizeof(a.data));
        n_->s_peer_len[slot] = a.len;
        n_->s_have_peer[slot] = 1;
    }
    // A host of four players with two joiners present on ports 40001 and
    // 40002 (slot 3 free), at meeting 5, step 100.
    void host() {
        quiet();
        n_->s_role = 1;
        n_->s_np = 4;
        n_->s_me = 0;
        n_->s_welcomed = 1;
        n_->s_entry = 5;
        n_->s_step = 100;
        for (int s = 1; s < 3; s++) set_peer(s, addr(static_cast<uint16_t>(40000 + s)));
    }
    // Player 3 of a three-player game, welcomed, its host on port 40000.
    void joiner() {
        quiet();
        n_->s_role = 2;
        n_->s_np = 3;
        n_->s_me = 2;
        n_->s_welcomed = 1;
        n_->s_entry = 5;
        n_->s_step = 100;
        set_peer(0, addr(40000));
    }

    // Banners into the fixture's list, not the game.
    void quiet() { n_->game.banner = [](const char* title, const char* text) {
        shown().push_back(std::string(title) + "|" + text);
    }; }
    static std::vector<std::string>& shown() {
        static std::vector<std::string> v;  // not per player
        return v;
    }

    std::unique_ptr<net_state> n_;
};

// A datagram under construction: header, then fields.
struct Dgram {
    std::vector<uint8_t> b;
    Dgram(int kind, int sender, uint32_t meeting, int length) : b(static_cast<size_t>(length), 0) {
        const uint8_t h[12] = {0x31, 0x4E, 0x4B, 0x4D, 1, static_cast<uint8_t>(kind), static_cast<uint8_t>(sender), 0,
                               static_cast<uint8_t>(meeting), static_cast<uint8_t>(meeting >> 8),
                               static_cast<uint8_t>(meeting >> 16), static_cast<uint8_t>(meeting >> 24)};
        for (size_t i = 0; i < 12 && i < b.size(); i++) b[i] = h[i];
    }
    Dgram& u8(size_t at, uint8_t v) {
        b.at(at) = v;
        return *this;
    }
    Dgram& u16(size_t at, uint16_t v) { return u8(at, static_cast<uint8_t>(v)).u8(at + 1, static_cast<uint8_t>(v >> 8)); }
    Dgram& u32(size_t at, uint32_t v) { return u16(at, static_cast<uint16_t>(v)).u16(at + 2, static_cast<uint16_t>(v >> 16)); }
};

}  // namespace vavodo_test
