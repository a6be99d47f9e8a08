// What the connection does with taken datagrams, on the decoder with crafted
// sources: the host's slot assignment (with the takeover of a silent slot
// only from its own address), the WELCOME answer, BYE and READY; a joiner's
// WELCOME, START and BYE. Sends are captured at the transport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/net/net_connection.h"
#include "packet_fixture.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

struct Sent {
    std::vector<uint8_t> bytes;
    plat_udp_addr to;
};
std::vector<Sent>& sent() {
    static std::vector<Sent> s;  // not per player
    return s;
}
int capture(plat_udp, const void* bytes, int length, const plat_udp_addr& to) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    sent().push_back({std::vector<uint8_t>(b, b + length), to});
    return length;
}

class NetSlots : public PacketTest {
protected:
    void SetUp() override {
        PacketTest::SetUp();
        sent().clear();
    }
    void on_air() {
        n_->s_sock = 77;  // a socket the capture stands for
        n_->transport.send = capture;
    }
    Dgram hello(int asked, int length = 16) {
        Dgram d(1, 0, 0, length);
        if (length >= 14) d.u8(12, static_cast<uint8_t>(asked)).u8(13, 3);
        return d;
    }
    bool from(const Dgram& d, const plat_udp_addr& source) {
        return on_packet(d.b.data(), static_cast<int>(d.b.size()), source);
    }
    bool holds(int slot, const plat_udp_addr& a) const {
        plat_udp_addr kept{};
        std::memcpy(kept.data, n_->s_peer[slot], sizeof(kept.data));
        kept.len = n_->s_peer_len[slot];
        return n_->s_have_peer[slot] && plat_udp_addr_same(kept, a);
    }
};

TEST_F(NetSlots, HelloTakesTheFirstFreeSlotAndIsWelcomed) {
    host();
    on_air();
    n_->s_have_peer[1] = n_->s_have_peer[2] = 0;
    ASSERT_TRUE(from(hello(0, 12), addr(41000)));
    EXPECT_TRUE(holds(1, addr(41000)));
    EXPECT_EQ(n_->s_lb_hero[1], 0) << "a 12-byte HELLO has no hero";
    EXPECT_EQ(n_->s_peer_seen[1], 700000u);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].bytes.size(), 84u);
    EXPECT_EQ(sent()[0].bytes[5], static_cast<uint8_t>(net_kind::WELCOME));
    EXPECT_EQ(sent()[0].bytes[12], 1);
    EXPECT_TRUE(plat_udp_addr_same(sent()[0].to, addr(41000)));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0], "ONLINE: player 2 joined|");

    // The same address again keeps its slot and is welcomed again.
    ASSERT_TRUE(from(hello(0), addr(41000)));
    EXPECT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1].bytes[12], 1);
    EXPECT_EQ(n_->s_lb_hero[1], 3);
    EXPECT_FALSE(n_->s_have_peer[2]);
}

TEST_F(NetSlots, ASilentSlotIsTakenBackOnlyFromItsOwnAddress) {
    host();  // slots 1 and 2 present on 127.0.0.1:40001 and :40002, slot 3 free
    on_air();
    n_->s_peer_seen[1] = 700000 - 1501;
    // Another address asking slot 1 gets the first free slot.
    ASSERT_TRUE(from(hello(1), addr(40001, 0xC0A80007u)));
    EXPECT_TRUE(holds(1, addr(40001)));
    EXPECT_TRUE(holds(3, addr(40001, 0xC0A80007u)));
    // ... or nothing when none is free.
    ASSERT_TRUE(from(hello(1), addr(40001, 0xC0A80008u)));
    EXPECT_TRUE(holds(1, addr(40001)));
    EXPECT_EQ(sent().size(), 1u);
    // The same address from a new port takes slot 1 back.
    ASSERT_TRUE(from(hello(1), addr(40099)));
    EXPECT_TRUE(holds(1, addr(40099)));
    EXPECT_EQ(sent().back().bytes[12], 1);
    EXPECT_EQ(n_->s_peer_seen[1], 700000u);
}

TEST_F(NetSlots, ASlotHeardRecentlyOrGoneFollowsTheRules) {
    host();
    on_air();
    n_->s_np = 3;
    n_->s_peer_seen[1] = 700000 - 1000;
    // Heard 1000 ms ago: not taken even from its own address; no free slot.
    ASSERT_TRUE(from(hello(1), addr(40077)));
    EXPECT_TRUE(holds(1, addr(40001)));
    EXPECT_TRUE(sent().empty());
    // Left in the lobby: anyone may take it.
    n_->s_lobby = 1;
    n_->s_gone_mask = 1u << 1;
    ASSERT_TRUE(from(hello(1), addr(40001, 0x0A000001u)));
    EXPECT_TRUE(holds(1, addr(40001, 0x0A000001u)));
    EXPECT_EQ(n_->s_gone_mask, 0u);
}

// During a game (between the levels' steps: at a meeting, out of play) a
// slot whose player left or was lost is his: another address gets neither
// it (asked or as the first free one) nor any other gone slot; his own
// address from a new port (his program started again) takes it back, asked
// or not.
TEST_F(NetSlots, InAGameAGoneSlotGoesBackOnlyToItsOwnAddress) {
    const struct {
        const char* what;
        int asked;
        plat_udp_addr source;
        int slot;  // taken, -1 refused
    } cases[] = {
        {"another address asking it", 1, addr(40001, 0xC0A80007u), -1},
        {"another address asking any", 0, addr(40001, 0xC0A80007u), -1},
        {"its own address, a new port, asking it", 1, addr(40077), 1},
        {"its own address, a new port, asking any", 0, addr(40077), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sent().clear();
        host();
        on_air();
        n_->s_np = 3;  // slots 1 and 2 are the game's
        n_->s_have_peer[1] = 0;  // player 2 was lost
        n_->s_gone_mask = 1u << 1;
        n_->s_have_peer[2] = 0;  // player 3 left by BYE from 127.0.0.1 as well
        n_->s_gone_mask |= 1u << 2;
        ASSERT_TRUE(from(hello(c.asked), c.source));
        if (c.slot < 0) {
            EXPECT_TRUE(sent().empty());
            EXPECT_FALSE(n_->s_have_peer[1]);
            EXPECT_EQ(n_->s_gone_mask, 6u);
        } else {
            EXPECT_TRUE(holds(c.slot, c.source));
            EXPECT_EQ(n_->s_gone_mask & (1u << c.slot), 0u) << "his records are awaited again";
            ASSERT_EQ(sent().size(), 1u);
            EXPECT_EQ(sent()[0].bytes[12], c.slot);
        }
    }
}

// A joiner out of play says HELLO to tell the host it is still there: heard
// out of play and at a meeting, answered with WELCOME; while the lockstep
// runs it is no sign of his steps, so his silence there still loses him.
TEST_F(NetSlots, AJoinersHelloIsHeardOutOfPlayButNotWhileTheLockstepRuns) {
    host();
    on_air();
    n_->s_peer_seen[1] = 1000;
    ASSERT_TRUE(from(hello(1), addr(40001)));
    EXPECT_EQ(n_->s_peer_seen[1], 700000u);
    packet_clock().fetch_add(100);
    n_->s_active = 1;
    ASSERT_TRUE(from(hello(1), addr(40001)));
    EXPECT_EQ(n_->s_peer_seen[1], 700000u) << "not heard by the step";
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1].bytes[5], static_cast<uint8_t>(net_kind::WELCOME));
    EXPECT_EQ(sent()[1].bytes[12], 1);
    // A slot taken back from its own socket while the lockstep runs is
    // heard from then on.
    n_->s_have_peer[2] = 0;
    n_->s_gone_mask = 1u << 2;
    ASSERT_TRUE(from(hello(2), addr(40002)));
    EXPECT_TRUE(holds(2, addr(40002)));
    EXPECT_EQ(n_->s_peer_seen[2], 700100u);
    EXPECT_EQ(n_->s_taken_back, 1u << 2);
    // Lost again as too far behind to catch up: not taken back while stepping
    // (nor given another slot: three players, slots 1 and 2).
    n_->s_np = 3;
    n_->s_have_peer[2] = 0;
    n_->s_gone_mask = 1u << 2;
    n_->s_out_of_reach = 1u << 2;
    sent().clear();
    ASSERT_TRUE(from(hello(2), addr(40002)));
    EXPECT_FALSE(n_->s_have_peer[2]);
    EXPECT_TRUE(sent().empty());
    n_->s_active = 0;  // out of play (the next meeting clears the bits)
    ASSERT_TRUE(from(hello(2), addr(40056)));
    EXPECT_TRUE(holds(2, addr(40056)));
}

// While the lockstep runs, only the socket of a process that played the
// level from its start gets a slot: a player's program started again (his
// address from a new port), whether the host lost him yet or not, and a
// newcomer get a LEVEL_RUNNING instead of a WELCOME; the host says so once
// a meeting for each slot, and announces nobody as joined or back.
TEST_F(NetSlots, ARunningLevelTakesNoProcessThatDidNotPlayItFromItsStart) {
    const struct {
        const char* what;
        bool lost;  // slot 1's player was lost (else silent, not yet lost)
        int asked;
        plat_udp_addr source;
        const char* said;  // the host's line, null when taken
    } cases[] = {
        {"the lost player's own socket", true, 1, addr(40001), nullptr},
        {"the lost player started again", true, 1, addr(40077),
         "[NET] player 2 started again: the running level cannot be rejoined -- he can come back once it is over\n"},
        {"the player started again before he was lost", false, 1, addr(40077),
         "[NET] player 2 started again: the running level cannot be rejoined -- he can come back once it is over\n"},
        {"a newcomer asking any slot", true, 0, addr(40001, 0xC0A80007u),
         "[NET] a player came: the running level cannot be joined -- he can come once it is over\n"},
        {"a newcomer asking the free slot", false, 3, addr(40003),
         "[NET] a player came: the running level cannot be joined -- he can come once it is over\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sent().clear();
        host();
        on_air();
        shown().clear();
        n_->s_active = 1;
        n_->s_gone_mask = n_->s_taken_back = n_->s_level_running_said = 0;
        n_->s_have_peer[3] = 0;
        n_->s_peer_seen[1] = 700000 - 1600;  // silent past the takeover's 1500 ms
        if (c.lost) {
            n_->s_have_peer[1] = 0;
            n_->s_gone_mask = 1u << 1;
        }
        std::string text;
        {
            LogLines log;
            ASSERT_TRUE(from(hello(c.asked), c.source));
            ASSERT_TRUE(from(hello(c.asked), c.source));
            text = log.text();
        }
        ASSERT_EQ(sent().size(), 2u);
        for (const Sent& s : sent()) EXPECT_TRUE(plat_udp_addr_same(s.to, c.source));
        EXPECT_EQ(text.find(" joined\n"), std::string::npos) << text;
        if (!c.said) {
            EXPECT_TRUE(holds(1, c.source));
            EXPECT_EQ(sent()[0].bytes[5], static_cast<uint8_t>(net_kind::WELCOME));
            EXPECT_EQ(text.find("cannot"), std::string::npos) << text;
            continue;
        }
        for (const Sent& s : sent()) {
            EXPECT_EQ(s.bytes.size(), 12u);
            EXPECT_EQ(s.bytes[5], static_cast<uint8_t>(net_kind::LEVEL_RUNNING));
        }
        EXPECT_EQ(text.find(" back\n"), std::string::npos) << text;
        EXPECT_EQ(n_->s_have_peer[1], c.lost ? 0 : 1);
        EXPECT_TRUE(holds(1, addr(40001)) || c.lost) << "the slot keeps its player's socket";
        EXPECT_FALSE(n_->s_have_peer[3]);
        EXPECT_EQ(n_->s_gone_mask, c.lost ? 1u << 1 : 0u);
        // Once, however often he asks.
        EXPECT_EQ(text, c.said);
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_NE(shown()[0].find("ONLINE: "), std::string::npos);
        EXPECT_NE(shown()[0].find("|He can come back once this level is over"), std::string::npos) << shown()[0];
    }
    // Out of play the started-again program gets the slot back.
    sent().clear();
    n_->s_active = 0;
    ASSERT_TRUE(from(hello(1), addr(40077)));
    EXPECT_TRUE(holds(1, addr(40077)));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].bytes[5], static_cast<uint8_t>(net_kind::WELCOME));
}

// A LEVEL_RUNNING reaches a joiner only from its host, and only marks it
// told (the step acts on it); the host gets none.
TEST_F(NetSlots, LevelRunningOnAJoinerFromItsHostOnly) {
    joiner();
    EXPECT_FALSE(from(Dgram(13, 0, 5, 12), addr(40099)));
    EXPECT_EQ(n_->s_level_running, 0);
    ASSERT_TRUE(from(Dgram(13, 0, 5, 12), addr(40000)));
    EXPECT_EQ(n_->s_level_running, 1);
    n_->s_level_running = 2;
    ASSERT_TRUE(from(Dgram(13, 0, 5, 12), addr(40000)));
    EXPECT_EQ(n_->s_level_running, 2) << "told once";
    host();
    EXPECT_FALSE(from(Dgram(13, 1, 5, 12), addr(40001)));
}

TEST_F(NetSlots, ByeAndReadyOnTheHost) {
    host();
    on_air();
    n_->s_active = 1;
    ASSERT_TRUE(from(Dgram(3, 2, 5, 12), addr(40002)));
    EXPECT_EQ(n_->s_ready_mask, 1u << 2);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].bytes.size(), 108u) << "START back while stepping";
    ASSERT_TRUE(from(Dgram(7, 2, 0, 12), addr(40002)));
    EXPECT_FALSE(n_->s_have_peer[2]);
    EXPECT_EQ(n_->s_gone_mask, 1u << 2);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0], "ONLINE: player 3 left the game|");
}

TEST_F(NetSlots, TheFirstWelcomeFixesSlotDelayAndSeed) {
    joiner();
    n_->s_welcomed = 0;
    n_->s_me = 0;
    Dgram w = Dgram(2, 0, 5, 84).u8(12, 2).u8(13, 3).u8(14, 7).u32(16, 0xCAFEF00D).u8(20, 0x44);
    ASSERT_TRUE(from(w, addr(40000)));
    EXPECT_EQ(n_->s_me, 2);
    EXPECT_EQ(n_->s_np, 3);
    EXPECT_EQ(n_->s_delay, 7);
    EXPECT_EQ(n_->s_seed, 0xCAFEF00Du);
    EXPECT_EQ(n_->mk_net_seed_v, 0xCAFEF00Du);
    EXPECT_EQ(n_->s_welcomed, 1);
    EXPECT_EQ(n_->s_host_oop_t, 700001u);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0], "ONLINE: connected -- you are player 3 of 3|");

    Dgram later = Dgram(2, 0, 5, 84).u8(12, 1).u8(13, 4).u8(14, 9).u32(16, 1).u8(20, 0x55);
    ASSERT_TRUE(from(later, addr(40000)));
    EXPECT_EQ(n_->s_me, 2);
    EXPECT_EQ(n_->s_delay, 7);
    EXPECT_EQ(n_->s_seed, 0xCAFEF00Du);
    EXPECT_EQ(n_->s_np, 4);
    EXPECT_EQ(n_->s_settings.b[0], 0x55);
    EXPECT_EQ(shown().size(), 1u);
}

TEST_F(NetSlots, StartAndByeOnAJoiner) {
    joiner();
    Dgram start = Dgram(4, 0, 5, 108).u32(12, 0x01020304).u32(12 + 4 * 23, 0xA0B0C0D0);
    ASSERT_TRUE(from(start, addr(40000)));
    EXPECT_EQ(n_->s_clk[0], 0x01020304u);
    EXPECT_EQ(n_->s_clk[23], 0xA0B0C0D0u);
    EXPECT_EQ(n_->s_ready_mask, 2u);
    ASSERT_TRUE(from(Dgram(7, 0, 0, 12), addr(40000)));
    EXPECT_EQ(n_->s_host_gone, 1);
}

}  // namespace
