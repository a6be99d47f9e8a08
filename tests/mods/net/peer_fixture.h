// Netplay peers in one process over the loopback address: each peer owns a
// record on the heap with a fake game port (banners and the start of an
// online game captured), binds it for the calls it makes, and opens its
// socket on 127.0.0.1 (MK_NET_BIND). Peers run in turn on the test's thread
// on a test tick clock. A raw "stranger" socket sends crafted datagrams, and
// the lossy shim wraps a peer's sends: seeded loss, duplication, reordering
// within a window and delay on the test clock, so that every datagram that
// survives still crosses a real loopback socket.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mods/net/net_connection.h"
#include "mods/net/net_packets.h"
#include "mods/net/net_state.h"
#include "platform/hostsync.h"
#include "platform/udp.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "support/lossy_shim.h"
#include "support/reserved_udp_port.h"

namespace vavodo_test {

constexpr uint32_t kPeerLoopback = 0x7F000001u;

inline std::atomic<uint64_t>& peer_clock() {
    static std::atomic<uint64_t> ms{500000};  // not per player
    return ms;
}

// What the peers' game ports were asked: "title|text" banners, marked with
// the peer's name, and the online game starts.
struct PeerGameLog {
    std::vector<std::string> banners;
    int online_starts = 0;
};
inline PeerGameLog& peer_game_log() {
    static PeerGameLog log;  // not per player
    return log;
}

struct Peer {
    std::unique_ptr<net_state> n = std::make_unique<net_state>();
    Peer() {
        n->game.banner = [](const char* title, const char* text) {
            peer_game_log().banners.push_back(std::string(title) + "|" + text);
        };
        n->game.online = [] { peer_game_log().online_starts++; };
    }
    ~Peer() {
        if (n->s_sock != kPlatUdpClosed) plat_udp_close(n->s_sock);
        net_bind_thread(nullptr);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    net_state& use() {
        net_bind_thread(n.get());
        return *n;
    }
    void pump() {
        use();
        net_pump();
    }
    int port() const { return plat_udp_local_port(n->s_sock); }
    plat_udp_addr addr() const { return plat_udp_addr_make(kPeerLoopback, static_cast<uint16_t>(port())); }
    plat_udp_addr slot_addr(int slot) const {
        plat_udp_addr a{};
        std::memcpy(a.data, n->s_peer[slot], sizeof(a.data));
        a.len = n->s_peer_len[slot];
        return a;
    }
    uint32_t refused(net_refusal reason) const { return net_refused(*n, reason); }
    uint32_t refused() const {
        uint32_t total = 0;
        for (uint32_t c : n->s_refused.by_reason) total += c;
        return total;
    }
    // Closes the socket as a process that ends would (the record stays).
    void drop_socket() {
        if (n->s_sock != kPlatUdpClosed) plat_udp_close(n->s_sock);
        n->s_sock = kPlatUdpClosed;
    }
};

// A raw socket on 127.0.0.1 for crafted datagrams.
struct Stranger {
    plat_udp s = plat_udp_open("127.0.0.1", 0);
    ~Stranger() { plat_udp_close(s); }
    Stranger() = default;
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;
    void send(const Peer& to, const std::vector<uint8_t>& d) const {
        plat_udp_send(s, d.data(), static_cast<int>(d.size()), to.addr());
    }
    // The next datagram sent to the stranger (a few short waits); empty when none came.
    std::vector<uint8_t> receive() const {
        uint8_t b[kNetRecvBytes];
        plat_udp_addr from{};
        for (int i = 0; i < 100; i++) {
            const int got = plat_udp_recv(s, b, sizeof(b), &from);
            if (got >= 0) return std::vector<uint8_t>(b, b + (got < kNetRecvBytes ? got : kNetRecvBytes));
            hs_sleep(2, false);
        }
        return {};
    }
    int port() const { return plat_udp_local_port(s); }
};

// A UDP port of the loopback address for a later bind or another process,
// which no other process is handed while the test runs.
inline int free_port() { return test_udp_port(); }

// Every datagram a socket holds, read raw (without a peer's record).
inline std::vector<std::vector<uint8_t>> drain(plat_udp socket) {
    std::vector<std::vector<uint8_t>> all;
    uint8_t b[kNetRecvBytes];
    plat_udp_addr from{};
    for (int quiet = 0; quiet < 10;) {
        const int got = plat_udp_recv(socket, b, sizeof(b), &from);
        if (got >= 0) {
            all.emplace_back(b, b + (got < kNetRecvBytes ? got : kNetRecvBytes));
            quiet = 0;
        } else {
            quiet++;
            hs_sleep(2, false);
        }
    }
    return all;
}
inline std::vector<std::vector<uint8_t>> drain(const Peer& p) { return drain(p.n->s_sock); }

// Peers on threads of their own each bind a shim of their own.
inline thread_local LossyShim* t_lossy = nullptr;
inline uint64_t peer_clock_now() { return peer_clock().load(); }
// The lossy shim: one for the whole test, on every peer whose transport's
// send is lossy_send, on the test clock.
inline LossyShim& lossy() {
    static LossyShim shim;  // not per player
    LossyShim& s = t_lossy ? *t_lossy : shim;
    if (!s.clock) s.clock = peer_clock_now;
    return s;
}
inline int lossy_send(plat_udp socket, const void* bytes, int length, const plat_udp_addr& to) {
    lossy().take(socket, bytes, length, to);
    return length;
}

class PeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        mk_setenv("MK_NET_BIND", "127.0.0.1");
        for (const char* name : kClearedVariables) mk_setenv(name, nullptr);
        mk_env_reset_for_tests();
        net_switches_reset_for_tests();
        net_refusal_log_reset_for_tests();
        peer_game_log() = PeerGameLog{};
        peer_clock().store(500000);
        mk_clock_override_for_tests([] { return peer_clock().load(); });
    }
    void TearDown() override {
        mk_clock_override_for_tests(nullptr);
        net_bind_thread(nullptr);
        mk_setenv("MK_NET_BIND", nullptr);
        for (const char* name : kClearedVariables) mk_setenv(name, nullptr);
        mk_env_reset_for_tests();
        net_switches_reset_for_tests();
    }
    static void advance(uint64_t ms) { peer_clock().fetch_add(ms); }
    // Pumps `p` until `done` holds: a bounded number of short waits.
    template <typename Done>
    static bool pump_until(Peer& p, Done done) {
        for (int i = 0; i < 200; i++) {
            p.pump();
            if (done()) return true;
            hs_sleep(2, false);
        }
        return false;
    }
    // A few rounds of `p`'s pump with short waits: for what should not happen.
    static void pump_a_while(Peer& p, int rounds = 20) {
        for (int i = 0; i < rounds; i++) {
            p.pump();
            hs_sleep(2, false);
        }
    }
    // Rounds of every peer's pump with the shim's due datagrams sent between
    // them and the test clock moving on: at least `rounds`, then on while the
    // shim still holds datagrams (a bounded number more).
    static void settle(std::initializer_list<Peer*> peers, int rounds = 40) {
        for (int round = 0; round < rounds || (!lossy().held.empty() && round < 10 * rounds); round++) {
            lossy().release();
            hs_sleep(1, false);
            for (Peer* p : peers) p->pump();
            advance(5);
        }
        for (int round = 0; round < 3; round++) {
            hs_sleep(1, false);
            for (Peer* p : peers) p->pump();
        }
    }

    static constexpr const char* kClearedVariables[] = {
        "MK_NET",         "MK_NET_DROP",  "MK_NET_PKTLOG",  "MK_NET_ME",      "MK_NET_HERO",  "MK_NET_SETTINGS",
        "MK_NET_LOBBY",   "MK_NET_NOTE",  "MK_NET_PORT",    "MK_NET_PLAYERS", "MK_NET_DELAY", "MK_NET_POSTWAIT",
        "MK_NET_SAVE",    "MK_NET_SEED",  "MK_FPS",         "MK_NET_NOP1PAUSE", "MK_NET_CHATTEST"};
};

// A datagram of `kind` from `sender` of the given meeting and length.
inline std::vector<uint8_t> peer_datagram(uint8_t kind, uint8_t sender, size_t length, uint32_t meeting = 0) {
    std::vector<uint8_t> d(length, 0);
    const uint8_t head[12] = {0x31, 0x4E, 0x4B, 0x4D, 1, kind, sender, 0, static_cast<uint8_t>(meeting),
                              static_cast<uint8_t>(meeting >> 8), static_cast<uint8_t>(meeting >> 16),
                              static_cast<uint8_t>(meeting >> 24)};
    for (size_t i = 0; i < 12 && i < length; i++) d[i] = head[i];
    return d;
}

}  // namespace vavodo_test
