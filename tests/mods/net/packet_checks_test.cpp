// The receive checks of every datagram: one table of datagram, source and
// receiver against taken or the reason of its refusal, with the record left
// as it was (but its counters) after every refusal; then the ring store.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "packet_fixture.h"
#include "runtime/env.h"
#include "support/guest_fixture.h"
#include "support/guest_snapshot.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The role a row runs under: Host calls host() on the fresh state, and Joiner calls joiner(). The
// same bytes can be right for one and refused by the other, as a hello is.
enum Receiver { Host, Joiner };
// Reasons index by_reason and so are not negative, which leaves -1 free to mean no refusal in the
// same column.
constexpr int kTaken = -1;

// One case of the table. The datagram is held as a function, so its bytes are built only when the
// row runs.
struct Row {
    const char* name;
    Receiver receiver;
    std::function<Dgram()> datagram;
    plat_udp_addr source;
    int reason;  // kTaken or a net_refusal
};

// Turns a reason into the int that the table shares with kTaken; the same number later picks the
// counter in by_reason.
int R(net_refusal r) { return static_cast<int>(r); }

// Peers in these tests share the loopback address and differ by port. Passing another ip keeps the
// port right and the address wrong, which must be refused as well.
plat_udp_addr at(uint16_t port, uint32_t ip = kLoopbackIp) { return plat_udp_addr_make(ip, port); }
// The port is 40000 plus the slot. The rows depend on this pairing: frames of slot 1 are taken
// from kSlot1 and refused as a stranger's from kSlot2.
const plat_udp_addr kHostAddr = at(40000), kSlot1 = at(40001), kSlot2 = at(40002), kStranger = at(45555);

// A welcome of the one accepted length, 84 bytes. The rows step around its limits: 2 to 4 players,
// a slot from 1 to players - 1, and a delay from 1 to 30.
Dgram welcome(int slot, int players, int delay) {
    return Dgram(2, 0, 5, 84).u8(12, static_cast<uint8_t>(slot)).u8(13, static_cast<uint8_t>(players)).u8(14, static_cast<uint8_t>(delay));
}
// A joiner's window: first step at byte 12, count at 16, then 20-byte records from byte 28, so one
// record makes 48 bytes. The length is given apart from n so that a datagram can claim more
// records than it holds.
Dgram frames_one(int sender, uint32_t meeting, uint32_t first, uint32_t n, int length) {
    return Dgram(5, sender, meeting, length).u32(12, first).u32(16, n);
}
// A chunk of the save: 22 bytes of header, then the data. The claimed length and the real size are
// separate, so a row can cut the data short: 1024 claimed with 22 + 1023 bytes is refused for its
// length.
Dgram save(uint32_t offset, uint16_t length, int size) { return Dgram(10, 0, 5, size).u32(12, offset).u16(16, length); }
// A chat line with its text from byte 18. Sender is the slot that sends it and author the player
// who wrote it: the host may relay another's line, so a joiner accepts sender 0 with author 1,
// while the host accepts only a joiner's own.
Dgram chat(int sender, int author, int text, int size) {
    return Dgram(11, sender, 5, size).u8(12, static_cast<uint8_t>(author)).u8(13, static_cast<uint8_t>(text)).u32(14, 1);
}
// Upgrades are 13 bytes of header and 920 of body, 933 in all. The id goes where other kinds carry
// the meeting, so 0x101 is accepted although the meeting is 5. The sender defaults to 1 because
// the host refuses upgrades from slot 2.
Dgram upgrades(int hero, uint32_t id, int sender = 1) {
    return Dgram(12, sender, id, 933).u8(12, static_cast<uint8_t>(hero));
}

// The rows don't depend on their order, since each one runs on a new state. Many come in pairs on
// either side of a limit; when a limit moves, both rows have to move with it.
std::vector<Row> rows() {
    using F = std::function<Dgram()>;
    // The rows count on the fixture being in meeting 5 at step 100. So 356 is step + 256, and
    // 0xFFFFFFFF - 99 is 100 - 200 wrapped round in 32 bits.
    return {
        {"hello of 12 bytes from anyone", Host, F([] { return Dgram(1, 0, 0, 12); }), kStranger, kTaken},
        {"hello of 16 bytes", Host, F([] { return Dgram(1, 0, 0, 16).u8(12, 2).u8(13, 1); }), kStranger, kTaken},
        {"2049 bytes", Host, F([] { return Dgram(1, 0, 0, 2049); }), kStranger, R(net_refusal::too_long)},
        {"11 bytes", Host, F([] { return Dgram(1, 0, 0, 11); }), kStranger, R(net_refusal::too_short)},
        {"empty", Host, F([] { return Dgram(1, 0, 0, 0); }), kStranger, R(net_refusal::too_short)},
        {"bad magic", Host, F([] { return Dgram(1, 0, 0, 16).u8(3, 0x4E); }), kStranger, R(net_refusal::magic)},
        {"version 2", Host, F([] { return Dgram(1, 0, 0, 16).u8(4, 2); }), kStranger, R(net_refusal::version)},
        {"kind 8", Host, F([] { return Dgram(8, 1, 5, 12); }), kSlot1, R(net_refusal::kind_for_role)},
        {"welcome sent to the host", Host, F([] { return welcome(1, 2, 3).u8(6, 1); }), kSlot1, R(net_refusal::kind_for_role)},
        {"hello sent to a joiner", Joiner, F([] { return Dgram(1, 0, 0, 16); }), kHostAddr, R(net_refusal::kind_for_role)},
        {"ready of this meeting", Host, F([] { return Dgram(3, 1, 5, 12); }), kSlot1, kTaken},
        {"ready of the previous meeting", Host, F([] { return Dgram(3, 1, 4, 12); }), kSlot1, R(net_refusal::meeting)},
        {"ready of the next meeting", Host, F([] { return Dgram(3, 1, 6, 12); }), kSlot1, R(net_refusal::meeting)},
        {"ready of no meeting yet", Host, F([] { return Dgram(3, 1, 0, 12); }), kSlot1, R(net_refusal::meeting)},
        {"start of this meeting", Joiner, F([] { return Dgram(4, 0, 5, 108); }), kHostAddr, kTaken},
        {"start of the previous meeting", Joiner, F([] { return Dgram(4, 0, 4, 108); }), kHostAddr, R(net_refusal::meeting)},
        {"start of 107 bytes", Joiner, F([] { return Dgram(4, 0, 5, 107); }), kHostAddr, R(net_refusal::length)},
        {"bye to the host", Host, F([] { return Dgram(7, 2, 0, 12); }), kSlot2, kTaken},
        {"bye to a joiner", Joiner, F([] { return Dgram(7, 0, 0, 12); }), kHostAddr, kTaken},
        {"joiner: a stranger", Joiner, F([] { return Dgram(7, 0, 0, 12); }), kStranger, R(net_refusal::stranger)},
        {"joiner: the host's address, another port", Joiner, F([] { return Dgram(7, 0, 0, 12); }), at(40009), R(net_refusal::stranger)},
        // Spoofed senders.
        {"slot 1 from slot 2's address", Host, F([] { return frames_one(1, 5, 100, 0, 28); }), kSlot2, R(net_refusal::stranger)},
        {"slot 1 from another port", Host, F([] { return frames_one(1, 5, 100, 0, 28); }), at(40011), R(net_refusal::stranger)},
        {"slot 1 from another address", Host, F([] { return frames_one(1, 5, 100, 0, 28); }), at(40001, 0xC0A80007u), R(net_refusal::stranger)},
        {"sender 0 to the host", Host, F([] { return frames_one(0, 5, 100, 0, 28); }), kSlot1, R(net_refusal::sender_slot)},
        {"sender 4", Host, F([] { return frames_one(4, 5, 100, 0, 28); }), kSlot1, R(net_refusal::sender_slot)},
        {"a slot not present", Host, F([] { return Dgram(7, 3, 0, 12); }), at(40003), R(net_refusal::sender_slot)},
        {"frames of slot 1", Host, F([] { return frames_one(1, 5, 100, 1, 48); }), kSlot1, kTaken},
        {"frames of the previous meeting", Host, F([] { return frames_one(1, 4, 100, 1, 48); }), kSlot1, R(net_refusal::meeting)},
        {"frames of 27 bytes", Host, F([] { return frames_one(1, 5, 100, 0, 27); }), kSlot1, R(net_refusal::length)},
        {"frames at step + 256", Host, F([] { return frames_one(1, 5, 356, 1, 48); }), kSlot1, R(net_refusal::step_window)},
        {"frames at step - 200", Joiner, F([] { return Dgram(6, 0, 5, 72).u32(12, 0xFFFFFFFFu - 99).u32(16, 1).u8(20, 2); }), kHostAddr, R(net_refusal::step_window)},
        {"all frames of 35 bytes", Joiner, F([] { return Dgram(6, 0, 5, 35); }), kHostAddr, R(net_refusal::length)},
        // The welcome's fields.
        {"welcome, last valid values", Joiner, F([] { return welcome(3, 4, 30); }), kHostAddr, kTaken},
        {"welcome, first valid values", Joiner, F([] { return welcome(1, 2, 1); }), kHostAddr, kTaken},
        {"welcome of 83 bytes", Joiner, F([] { Dgram d = welcome(1, 2, 3); d.b.pop_back(); return d; }), kHostAddr, R(net_refusal::length)},
        {"welcome, players 1", Joiner, F([] { return welcome(1, 1, 3); }), kHostAddr, R(net_refusal::welcome_fields)},
        {"welcome, players 5", Joiner, F([] { return welcome(1, 5, 3); }), kHostAddr, R(net_refusal::welcome_fields)},
        {"welcome, players 9", Joiner, F([] { return welcome(1, 9, 3); }), kHostAddr, R(net_refusal::welcome_fields)},
        {"welcome, slot 0", Joiner, F([] { return welcome(0, 4, 3); }), kHostAddr, R(net_refusal::welcome_fields)},
        {"welcome, slot 4", Joiner, F([] { return welcome(4, 4, 3); }), kHostAddr, R(net_refusal::welcome_fields)},
        {"welcome, slot 5", Joiner, F([] { return welcome(5, 4, 3); }), kHostAddr, R(net_refusal::welcome_fields)},
        {"welcome, slot = players", Joiner, F([] { return welcome(3, 3, 3); }), kHostAddr, R(net_refusal::welcome_fields)},
        {"welcome, delay 0", Joiner, F([] { return welcome(1, 2, 0); }), kHostAddr, R(net_refusal::welcome_fields)},
        {"welcome, delay 31", Joiner, F([] { return welcome(1, 2, 31); }), kHostAddr, R(net_refusal::welcome_fields)},
        // The save's chunks.
        {"save 4096/424", Joiner, F([] { return save(4096, 424, 22 + 424); }), kHostAddr, kTaken},
        {"save 4096/425", Joiner, F([] { return save(4096, 425, 22 + 425); }), kHostAddr, R(net_refusal::save_range)},
        {"save at offset 100", Joiner, F([] { return save(100, 424, 22 + 424); }), kHostAddr, R(net_refusal::save_range)},
        {"save shorter than its chunk", Joiner, F([] { return save(0, 1024, 22 + 1023); }), kHostAddr, R(net_refusal::length)},
        {"save to the host", Host, F([] { return save(0, 0, 22).u8(6, 1); }), kSlot1, R(net_refusal::kind_for_role)},
        // Chat lines.
        {"chat claiming 61", Joiner, F([] { return chat(0, 0, 61, 18 + 61); }), kHostAddr, R(net_refusal::length)},
        {"chat past its datagram", Joiner, F([] { return chat(0, 0, 10, 27); }), kHostAddr, R(net_refusal::length)},
        {"chat of 60", Joiner, F([] { return chat(0, 0, 60, 18 + 60); }), kHostAddr, kTaken},
        {"joiner: the host relays player 2's line", Joiner, F([] { return chat(0, 1, 4, 22); }), kHostAddr, kTaken},
        {"joiner: author 4", Joiner, F([] { return chat(0, 4, 4, 22); }), kHostAddr, R(net_refusal::chat_author)},
        {"host: player 3 as player 1", Host, F([] { return chat(2, 0, 4, 22); }), kSlot2, R(net_refusal::chat_author)},
        {"host: player 3 as player 2", Host, F([] { return chat(2, 1, 4, 22); }), kSlot2, R(net_refusal::chat_author)},
        {"host: player 3 as himself", Host, F([] { return chat(2, 2, 4, 22); }), kSlot2, kTaken},
        // Player 2's upgrades.
        {"upgrades of hero 0", Host, F([] { return upgrades(0, 0x101); }), kSlot1, R(net_refusal::hero_id)},
        {"upgrades of hero 5", Host, F([] { return upgrades(5, 0x101); }), kSlot1, R(net_refusal::hero_id)},
        {"upgrades of hero 255", Host, F([] { return upgrades(255, 0x101); }), kSlot1, R(net_refusal::hero_id)},
        {"upgrades of hero 1", Host, F([] { return upgrades(1, 0x101); }), kSlot1, kTaken},
        {"upgrades of hero 4", Host, F([] { return upgrades(4, 0x101); }), kSlot1, kTaken},
        {"upgrades with the last id", Host, F([] { return upgrades(1, 0x77); }), kSlot1, R(net_refusal::repeated_id)},
        {"upgrades from player 3's slot", Host, F([] { return upgrades(1, 0x101, 2); }), kSlot2, R(net_refusal::sender_slot)},
        {"upgrades of 932 bytes", Host, F([] { Dgram d = upgrades(1, 0x101); d.b.pop_back(); return d; }), kSlot1, R(net_refusal::length)},
    };
}

// Gives the accept-or-refuse tests a suite name of their own; the state n_, host() and joiner()
// come from PacketTest.
class PacketChecks : public PacketTest {};

// Each row is delivered to a new state. A refusal must return false, raise exactly one counter by
// one and leave all other bytes of the state as they were.
TEST_F(PacketChecks, EveryRowTakenOrRefusedForItsReason) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // A new state keeps an accepted row from affecting later ones. The assignment destroys the
        // old state, so the new one has to be bound before on_packet runs, or the thread would
        // keep a dangling pointer.
        n_ = std::make_unique<net_state>();
        net_bind_thread(n_.get());
        if (row.receiver == Host) host();
        else joiner();
        // The row that sends id 0x77 needs it to be the last one taken; the other upgrades rows
        // use 0x101. It is set before the snapshot so that it doesn't count as a change.
        n_->s_upg_last_id = 0x77;
        Dgram d = row.datagram();
        // The receive buffer holds 2048 bytes whatever the datagram's length.
        std::vector<uint8_t> buffer(kNetRecvBytes, 0);
        // The 2049-byte row is cut to the buffer here, though on_packet is still told the full
        // size. The empty row skips the copy, because data() of an empty vector may be null.
        if (!d.b.empty()) std::memcpy(buffer.data(), d.b.data(), d.b.size() < buffer.size() ? d.b.size() : buffer.size());
        auto before = std::make_unique<net_state>();
        // Copied as raw bytes because the later memcmp compares raw bytes, padding included, which
        // a copy member by member need not preserve.
        std::memcpy(static_cast<void*>(before.get()), n_.get(), sizeof(net_state));
        // A taken datagram stamps this time on its sender's slot. With a time set just for the
        // call, a refusal that stamped the slot anyway would show up in the comparison.
        packet_clock().store(812345);

        const bool taken = on_packet(buffer.data(), static_cast<int>(d.b.size()), row.source);

        // Summing over all reasons also catches a datagram counted twice or under a second reason,
        // which a look at the expected counter alone would miss.
        uint32_t total = 0;
        for (uint32_t c : n_->s_refused.by_reason) total += c;
        // A taken datagram may change the state, so these rows stop before the comparison.
        if (row.reason == kTaken) {
            EXPECT_TRUE(taken);
            EXPECT_EQ(total, 0u);
            continue;
        }
        EXPECT_FALSE(taken);
        EXPECT_EQ(total, 1u);
        EXPECT_EQ(n_->s_refused.by_reason[row.reason], 1u)
            << "counted as " << net_refusal_text(static_cast<net_refusal>(row.reason));
        // Bringing the snapshot's counters up to date takes the one permitted difference out of
        // the comparison.
        before->s_refused = n_->s_refused;
        EXPECT_EQ(std::memcmp(before.get(), n_.get(), sizeof(net_state)), 0) << "nothing but the counters changed";
    }
}

// A READY or frames of another meeting from a joiner taken back while the
// host steps marks him out of reach (he missed this meeting's start); from
// a joiner not taken back, or of this meeting, it marks nobody.
TEST_F(PacketChecks, AnotherMeetingFromAJoinerTakenBackPutsHimOutOfReach) {
    // The masks hold one bit per slot, 1 << slot: 2 is player 2 in slot 1, 4 is player 3, and 6 is
    // both. Only the sender's own bit may be marked, so with 6 taken back a ready from slot 1
    // gives 2.
    const struct {
        const char* name;
        uint32_t taken_back;
        Dgram datagram;
        plat_udp_addr source;
        bool taken;
        uint32_t out_of_reach;
    } cases[] = {
        {"ready of the meeting before", 2u, Dgram(3, 1, 4, 12), kSlot1, false, 2u},
        {"ready of the meeting after", 2u, Dgram(3, 1, 6, 12), kSlot1, false, 2u},
        {"frames of the meeting before", 2u, frames_one(1, 4, 100, 1, 48), kSlot1, false, 2u},
        {"ready of this meeting", 2u, Dgram(3, 1, 5, 12), kSlot1, true, 0u},
        {"player 3 taken back, player 2's ready", 4u, Dgram(3, 1, 4, 12), kSlot1, false, 0u},
        {"player 2 taken back, player 3's ready", 2u, Dgram(3, 2, 4, 12), kSlot2, false, 0u},
        {"nobody taken back", 0u, Dgram(3, 1, 4, 12), kSlot1, false, 0u},
        {"players 2 and 3 taken back, player 2's ready", 6u, Dgram(3, 1, 4, 12), kSlot1, false, 2u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        n_ = std::make_unique<net_state>();
        net_bind_thread(n_.get());
        host();
        n_->s_active = 1;
        n_->s_taken_back = c.taken_back;
        n_->s_out_of_reach = 8;  // player 4's bit, kept
        // Here a refused datagram does change more than the counters. The same ready of meeting 4
        // changes nothing in the table above, where no joiner is marked as taken back.
        EXPECT_EQ(on_packet(c.datagram.b.data(), static_cast<int>(c.datagram.b.size()), c.source), c.taken);
        EXPECT_EQ(n_->s_out_of_reach, c.out_of_reach | 8u);
    }
    // A joiner's START of another meeting marks nothing (its slot 0 is the host).
    n_ = std::make_unique<net_state>();
    net_bind_thread(n_.get());
    joiner();
    // Bit 0 is the host's slot, the sender of this START, so a check that looked only at the mask
    // and not at the role would mark it.
    n_->s_taken_back = 1;
    // The temporary datagram lives until the whole expression ends, so its bytes stay valid during
    // the call. The 108 must match the size it was built with.
    EXPECT_FALSE(on_packet(Dgram(4, 0, 4, 108).b.data(), 108, kHostAddr));
    EXPECT_EQ(n_->s_out_of_reach, 0u);
}

// The stamp goes to the sender's slot alone: 2 for player 3 at the host, and 0 for the host at a
// joiner.
TEST_F(PacketChecks, ATakenDatagramStampsItsSlot) {
    host();
    packet_clock().store(900001);
    ASSERT_TRUE(on_packet(Dgram(3, 2, 5, 12).b.data(), 12, kSlot2));
    EXPECT_EQ(n_->s_peer_seen[2], 900001u);
    EXPECT_EQ(n_->s_peer_seen[1], 0u);

    // The new state starts without stamps while the clock stays at 900001, so the value found
    // below must come from the bye.
    n_ = std::make_unique<net_state>();
    net_bind_thread(n_.get());
    joiner();
    ASSERT_TRUE(on_packet(Dgram(7, 0, 0, 12).b.data(), 12, kHostAddr));
    EXPECT_EQ(n_->s_peer_seen[0], 900001u);
}

// Resending the same bytes is refused as a repeat, so an upgrade sent twice is applied once.
TEST_F(PacketChecks, UpgradesTakeEachIdOnce) {
    host();
    Dgram d = upgrades(2, 0x4321);
    EXPECT_TRUE(on_packet(d.b.data(), 933, kSlot1));
    EXPECT_EQ(n_->s_upg_last_id, 0x4321u);
    EXPECT_FALSE(on_packet(d.b.data(), 933, kSlot1));
    EXPECT_EQ(net_refused(*n_, net_refusal::repeated_id), 1u);
    // Another joiner's packet of a new id is not player 2's: his own of that id is taken after it.
    Dgram other = upgrades(2, 0x4323, 2);
    // This refusal must leave the last id alone. If it stored 0x4323, player 2's own packet with
    // that id would be refused below as a repeat.
    EXPECT_FALSE(on_packet(other.b.data(), 933, kSlot2));
    EXPECT_EQ(n_->s_upg_last_id, 0x4321u);
    Dgram his = upgrades(2, 0x4323);
    EXPECT_TRUE(on_packet(his.b.data(), 933, kSlot1));
}

// An upgrades packet of a hero outside 1 to 4 would have its 920 bytes
// written far past the progress block: it is refused and no guest byte
// changes; heroes 1 and 4, the first and last, are taken.
TEST_F(PacketChecks, UpgradesOfAHeroOutsideOneToFourWriteNoGuestByte) {
    GuestMemory memory;
    host();
    uint32_t id = 0x5001;
    for (const int hero : {0, 5, 255, 1, 4}) {
        SCOPED_TRACE(hero);
        // Each hero gets a new id, 0x5003, 0x5005 and so on, so none can be refused as a repeat
        // instead of for its hero.
        Dgram d = upgrades(hero, id += 2);
        // Fills the 920 body bytes with nonzero values from 0xA0 to 0xBE, so that a stray write
        // shows up against zeroed guest memory.
        for (size_t i = 13; i < d.b.size(); i++) d.u8(i, static_cast<uint8_t>(0xA0 + i % 31));
        // One state serves the whole loop and its counter keeps growing, so the check is on the
        // difference made by this packet.
        const uint32_t refused = net_refused(*n_, net_refusal::hero_id);
        GuestSnapshot before;
        const bool taken = on_packet(d.b.data(), 933, kSlot1);
        EXPECT_EQ(taken, hero >= 1 && hero <= 4);
        EXPECT_EQ(net_refused(*n_, net_refusal::hero_id), refused + (taken ? 0u : 1u));
        EXPECT_EQ(n_->s_upg_last_id, taken ? id : n_->s_upg_last_id);
        if (!taken) {
            EXPECT_EQ(before.changes({}, false), "");
        }
    }
}

TEST_F(PacketChecks, EveryRefusalCountsAndTheFirstOfEachReasonIsLogged) {
    host();
    // The record of which reasons were already logged is not part of net_state. Without this
    // reset, a reason logged by an earlier test would stay silent here.
    net_refusal_log_reset_for_tests();
    mk_dbg_tee = tmpfile();
    ASSERT_NE(mk_dbg_tee, nullptr);
    Dgram bad_magic = Dgram(1, 0, 0, 16).u8(0, 0x30), bad_version = Dgram(1, 0, 0, 16).u8(4, 9);
    // The two reasons alternate, so a log that only suppressed a line equal to the one before it
    // would fail.
    for (int i = 0; i < 50; i++) {
        on_packet(bad_magic.b.data(), 16, kStranger);
        on_packet(bad_version.b.data(), 16, kStranger);
    }
    // Read before fclose, because a tmpfile is deleted when it is closed.
    const std::string log = read_from_start(mk_dbg_tee);
    fclose(mk_dbg_tee);
    // The tee is global; left set, later log lines would go to a closed file.
    mk_dbg_tee = nullptr;
    EXPECT_EQ(net_refused(*n_, net_refusal::magic), 50u);
    EXPECT_EQ(net_refused(*n_, net_refusal::version), 50u);
    auto count = [&](const std::string& line) {
        int found = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) found++;
        return found;
    };
    EXPECT_EQ(count("[NET] refused a datagram: magic (kind 1, 16 bytes, from 127.0.0.1:45555)\n"), 1) << log;
    EXPECT_EQ(count("[NET] refused a datagram: version (kind 1, 16 bytes, from 127.0.0.1:45555)\n"), 1) << log;
    // Two lines in total means that none of the 98 other refusals wrote one, not even with
    // different wording.
    EXPECT_EQ(count("[NET] refused"), 2) << log;
}

class PacketRing : public PacketTest {
protected:
    // A FRAMES_ONE of slot 1 whose records carry `mark` + i in their first byte.
    static Dgram records(uint32_t first, uint32_t n, int length, uint8_t mark) {
        Dgram d = frames_one(1, 5, first, n, length);
        // Marks only records that fit whole. With length 107, record 2 ends at 88 and is marked,
        // while record 3 would end at 108 and is not.
        for (uint32_t i = 0; 28 + 20 * (i + 1) <= static_cast<uint32_t>(length); i++)
            d.u8(28 + 20 * i, static_cast<uint8_t>(mark + i));
        return d;
    }
    // The ring has 256 entries, found by the low 8 bits of the step. Each stores step + 1, so 0
    // means empty and steps sharing an entry stay apart: 100 and 356 both use entry 100 but store
    // 101 and 357.
    bool held(uint32_t step, int player) const { return n_->s_have_step[step & 255][player] == step + 1; }
};

TEST_F(PacketRing, StoresOwnRecordsOnceAndOnlyWholeOnes) {
    host();
    Dgram d = records(98, 5, 28 + 20 * 3 + 19, 0x40);  // claims 5, holds 3 whole
    ASSERT_TRUE(on_packet(d.b.data(), static_cast<int>(d.b.size()), kSlot1));
    EXPECT_TRUE(held(98, 1) && held(99, 1) && held(100, 1));
    EXPECT_FALSE(held(101, 1));
    // A joiner's frames fill only his own column, never that of the host or another player.
    EXPECT_FALSE(held(98, 0) || held(98, 2));
    EXPECT_EQ(n_->s_in[98][1].buttons, 0x40);
    EXPECT_EQ(n_->s_in[100][1].buttons, 0x42);

    // Comparing the whole state works because the clock isn't moved between the two datagrams and
    // both windows start at 98, so the stamp and the step learned from them come out the same.
    auto before = std::make_unique<net_state>();
    std::memcpy(static_cast<void*>(before.get()), n_.get(), sizeof(net_state));
    Dgram again = records(98, 3, 88, 0x70);  // the same steps, other bytes
    ASSERT_TRUE(on_packet(again.b.data(), 88, kSlot1));
    EXPECT_EQ(std::memcmp(before.get(), n_.get(), sizeof(net_state)), 0) << "a repeat changes nothing";
}

// The host's records are the ones every machine applies: a FRAMES_ALL
// replaces a joiner's own record of a step (one the host filled while he was
// lost); the host keeps the record it holds.
TEST_F(PacketRing, TheHostsRecordsReplaceAJoinersOwn) {
    // Plants a record for step 101 as already held, with 102 in s_have_step. The host's datagram
    // then brings zero buttons, so the 0x11 must disappear.
    joiner();
    n_->s_in[101][2] = net_input_record{};
    n_->s_in[101][2].buttons = 0x11;
    n_->s_in[101][2].present = 1;
    n_->s_have_step[101][2] = 102;
    // One step of three players: 32 bytes of header and three records of 20.
    Dgram all = Dgram(6, 0, 5, 32 + 60).u32(12, 101).u32(16, 1).u8(20, 3);
    for (int q = 0; q < 3; q++) all.u8(32 + 20 * q + 19, 1);  // neutral records
    ASSERT_TRUE(on_packet(all.b.data(), static_cast<int>(all.b.size()), kHostAddr));
    EXPECT_EQ(n_->s_in[101][2].buttons, 0) << "the host's neutral record";
    EXPECT_TRUE(held(101, 0) && held(101, 1) && held(101, 2));
}

// The host learns each joiner's step from his window (it ends at his step +
// delay, 11 past its first once past 0): it only grows within a meeting.
TEST_F(PacketRing, AJoinersStepFromHisWindow) {
    host();
    n_->s_delay = 3;
    // With delay 3, first 90 gives step 90 + 11 - 3 = 98, stored as 99. First 80 would give 89, so
    // 99 stays. First 91 gives 100 even with 3 records, since the count matters only when first is
    // 0: 4 records end at step 3, which is step 0 plus the delay. The rows share one state and
    // must keep their order.
    const struct {
        uint32_t first, n;
        uint32_t step_plus_one;
    } rows[] = {{0, 4, 1}, {0, 12, 9}, {90, 12, 99}, {80, 12, 99}, {91, 3, 100}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.first);
        const Dgram d = records(r.first, r.n, 28 + 20 * static_cast<int>(r.n), 0x10);
        ASSERT_TRUE(on_packet(d.b.data(), static_cast<int>(d.b.size()), kSlot1));
        EXPECT_EQ(n_->s_peer_step[1], r.step_plus_one);
    }
    // Steps are stored plus one, so 0 says that nothing has been heard from slot 2.
    EXPECT_EQ(n_->s_peer_step[2], 0u);
}

// Accepted steps run from s_step - 127 to s_step + 128. That is 256 steps, as many as the ring has
// entries, so no two of them share one. At step 100 the last is 228.
TEST_F(PacketRing, TheStepWindowKeepsLiveEntries) {
    host();
    Dgram live = records(100, 1, 48, 0x11);
    ASSERT_TRUE(on_packet(live.b.data(), 48, kSlot1));
    Dgram far = records(356, 1, 48, 0x22);  // the same ring entry, 256 steps on
    EXPECT_FALSE(on_packet(far.b.data(), 48, kSlot1));
    EXPECT_TRUE(held(100, 1));
    EXPECT_EQ(n_->s_in[100][1].buttons, 0x11);
    Dgram ahead = records(172, 1, 48, 0x33);
    EXPECT_TRUE(on_packet(ahead.b.data(), 48, kSlot1));
    EXPECT_TRUE(held(172, 1));
    // Both ends of the window.
    EXPECT_TRUE(on_packet(records(228, 1, 48, 1).b.data(), 48, kSlot1));
    EXPECT_FALSE(on_packet(records(229, 1, 48, 1).b.data(), 48, kSlot1));
    // At step 200 the lower end is 200 - 127 = 73, so 72 is refused.
    n_->s_step = 200;
    EXPECT_TRUE(on_packet(records(73, 1, 48, 1).b.data(), 48, kSlot1));
    EXPECT_FALSE(on_packet(records(72, 1, 48, 1).b.data(), 48, kSlot1));
    n_->s_step = 127;
    EXPECT_TRUE(on_packet(records(0, 1, 48, 1).b.data(), 48, kSlot1)) << "the meeting's step 0";
    // 0xFFFFFFFF counts as step -1, which is 128 behind 127 and one too far.
    EXPECT_FALSE(on_packet(records(0xFFFFFFFFu, 1, 48, 1).b.data(), 48, kSlot1));
    // The four are 356, 229, 72 and 0xFFFFFFFF, all refused for the window and not for some other
    // reason.
    EXPECT_EQ(net_refused(*n_, net_refusal::step_window), 4u);
}

TEST_F(PacketRing, AllFramesStoreWholeRecordsOfAtMostFourPlayers) {
    joiner();
    // Claims 4 steps of 3 players; holds 7 whole records and part of an eighth.
    Dgram d = Dgram(6, 0, 5, 32 + 20 * 7 + 10).u32(12, 99).u32(16, 4).u8(20, 3);
    // Records run step by step and, within a step, player by player. Record 5 is (100 - 99) * 3 +
    // 2, so it belongs to step 100, player 2, and carries 0x55.
    for (int r = 0; r < 7; r++) d.u8(32 + 20 * r, static_cast<uint8_t>(0x50 + r));
    ASSERT_TRUE(on_packet(d.b.data(), static_cast<int>(d.b.size()), kHostAddr));
    EXPECT_TRUE(held(99, 0) && held(99, 1) && held(99, 2) && held(100, 0) && held(100, 1) && held(100, 2) && held(101, 0));
    EXPECT_FALSE(held(101, 1));
    EXPECT_EQ(n_->s_in[100][2].buttons, 0x55);

    // Six players claimed: the first four of each step are stored.
    Dgram six = Dgram(6, 0, 5, 32 + 20 * 12).u32(12, 110).u32(16, 2).u8(20, 6);
    // The records are still spaced by the six players claimed, not by the four stored. Step 111
    // therefore starts at record 6 with 0x66; a spacing of four would put 0x64 there.
    for (int r = 0; r < 12; r++) six.u8(32 + 20 * r, static_cast<uint8_t>(0x60 + r));
    ASSERT_TRUE(on_packet(six.b.data(), static_cast<int>(six.b.size()), kHostAddr));
    EXPECT_EQ(n_->s_in[110][3].buttons, 0x63);
    EXPECT_EQ(n_->s_in[111][0].buttons, 0x66);
    EXPECT_EQ(n_->s_in[111][3].buttons, 0x69);
}

}  // namespace
