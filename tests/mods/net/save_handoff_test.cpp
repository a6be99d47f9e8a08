// The save hand-off's pieces on one thread: the guest copies and the game
// port's progress block, SAVE chunks taken by a joiner, online_save.bin,
// the MK_NET_SAVE read at start-up and the step's put until the first step,
// player 2's upgrades from a joiner to a host over loopback (with the co-op
// model's real apply), the wait for the host's next mission, and the
// hand-off's passes with the other peers run in turn inside the host's sleeps.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lockstep_fixture.h"
#include "mods/coop/coop_state.h"
#include "mods/net/lobby.h"
#include "mods/net/net_plug_ins.h"
#include "mods/net/relaunch.h"
#include "mods/net/save_handoff.h"
#include "packet_fixture.h"
#include "platform/settings_files.h"
#include "support/guest_fixture.h"
#include "support/guest_snapshot.h"
#include "support/log_lines.h"
#include "support/mapped_ram.h"
#include "runtime/exit_notices.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kBlock = 0x004AB598;

// The block a host's game holds: no byte equal to its neighbour's.
std::vector<uint8_t> planted_block(uint8_t salt) {
    std::vector<uint8_t> b(kNetSaveBytes);
    for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<uint8_t>(i * 7 + i / 251 + salt);
    return b;
}

// --- the guest copies and the game port ---------------------------------------------

TEST(SaveCopies, CountBytesEachWayAndACountOfZeroDoesNothing) {
    GuestMemory memory;
    const std::vector<uint8_t> block = planted_block(3);
    vavodo_copy_in(kBlock, block.data(), kNetSaveBytes);
    std::vector<uint8_t> out(kNetSaveBytes + 8, 0xEE);
    mk_net_save_get(out.data(), kBlock, kNetSaveBytes);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), out.begin()));
    EXPECT_EQ(out[kNetSaveBytes], 0xEE) << "count bytes, no more";

    std::vector<uint8_t> none(16, 0x5A);
    mk_net_save_get(none.data(), kBlock, 0);
    EXPECT_EQ(none, std::vector<uint8_t>(16, 0x5A));
    {
        GuestSnapshot before;
        mk_net_save_put(none.data(), kBlock, 0);
        EXPECT_EQ(before.changes({}, false), "");
    }
    GuestSnapshot before;
    const std::vector<uint8_t> other = planted_block(99);
    mk_net_save_put(other.data(), kBlock, kNetSaveBytes);
    EXPECT_EQ(before.changes({{kBlock, kBlock + kNetSaveBytes}}, false), "") << "only the block";
    std::vector<uint8_t> back(kNetSaveBytes);
    vavodo_copy_out(back.data(), kBlock, kNetSaveBytes);
    EXPECT_EQ(back, other);
}

// The product's port reads and writes the block only where guest memory
// holds it: a process without the game's memory sends zeros and writes
// nothing.
TEST(SaveCopies, TheGamePortsBlockOnlyWhereGuestMemoryHoldsIt) {
    auto n = std::make_unique<net_state>();
    net_bind_thread(n.get());
    GuestMemory memory;
    const std::vector<uint8_t> block = planted_block(5);
    const std::vector<uint8_t> zeros(kNetSaveBytes, 0);
    const auto save = [&] { return std::vector<uint8_t>(n->s_save, n->s_save + kNetSaveBytes); };
    vavodo_copy_in(kBlock, block.data(), kNetSaveBytes);
    std::memset(n->s_save, 0x77, kNetSaveBytes);
    net_save_take_from_game();
    EXPECT_EQ(save(), zeros) << "no layout known";
    EXPECT_EQ(n->s_save_ok, 1);
    {
        MappedRam ram;
        net_save_take_from_game();
        EXPECT_EQ(save(), block);
        n->s_save[0] ^= 0xFF;
        n->game.progress_put(n->s_save);
        EXPECT_EQ(rd8(kBlock), static_cast<uint8_t>(block[0] ^ 0xFF));
    }
    {
        MappedRam short_ram(0x004AC000);  // the page of the block's last word not mapped
        net_save_take_from_game();
        EXPECT_EQ(save(), zeros);
        GuestSnapshot before;
        n->game.progress_put(block.data());
        EXPECT_EQ(before.changes({}, false), "");
    }
    net_bind_thread(nullptr);
}

// --- SAVE chunks on a joiner ------------------------------------------------------

class SaveChunks : public PacketTest {
protected:
    void SetUp() override {
        PacketTest::SetUp();
        joiner();
        block_ = planted_block(11);
    }
    Dgram chunk(uint32_t offset, uint32_t length) const {
        Dgram d(10, 0, 5, static_cast<int>(22 + length));
        d.u32(12, offset).u16(16, static_cast<uint16_t>(length));
        for (uint32_t i = 0; i < length; i++) d.u8(22 + i, block_[offset + i]);
        return d;
    }
    bool send(uint32_t offset, const plat_udp_addr& from = addr(40000)) {
        const uint32_t length = offset == 4096 ? 424 : 1024;
        Dgram d = chunk(offset, length);
        return on_packet(d.b.data(), static_cast<int>(d.b.size()), from);
    }
    std::vector<uint8_t> block_;
};

TEST_F(SaveChunks, InAnyOrderTheSaveIsWholeWithTheLast) {
    LogLines log;
    const uint32_t order[] = {4096, 0, 1024, 2048, 3072};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(n_->s_save_ok, 0);
        ASSERT_TRUE(send(order[i]));
        EXPECT_EQ(n_->s_save_have[order[i] / 1024], 1);
    }
    EXPECT_EQ(n_->s_save_ok, 1);
    EXPECT_EQ(std::vector<uint8_t>(n_->s_save, n_->s_save + kNetSaveBytes), block_);
    // The passes repeat every chunk: the same bytes again, the line once.
    ASSERT_TRUE(send(2048));
    EXPECT_EQ(count_of(log.text(), "[NET] the host's save is here\n"), 1u) << log.text();
}

TEST_F(SaveChunks, ASaveFromAnotherAddressIsIgnored) {
    for (const plat_udp_addr& from : {addr(40009), addr(40000, 0x7F000002u)}) {
        EXPECT_FALSE(send(0, from));
        EXPECT_EQ(n_->s_save_have[0], 0);
        EXPECT_EQ(n_->s_save[0], 0);
    }
    EXPECT_EQ(net_refused(*n_, net_refusal::stranger), 2u);
}

// A chunk shorter than its place in the save is taken by the receive checks
// but does not count as held: the bytes it lacks never came.
TEST_F(SaveChunks, OnlyAWholeChunkCountsAsHeld) {
    struct Case {
        uint32_t offset, length;
        bool held;
    } cases[] = {{0, 1023, false}, {0, 0, false}, {4096, 423, false}, {3072, 1024, true}, {4096, 424, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "/" << c.length);
        n_->s_save_have[c.offset / 1024] = 0;
        Dgram d = chunk(c.offset, c.length);
        EXPECT_TRUE(on_packet(d.b.data(), static_cast<int>(d.b.size()), addr(40000)));
        EXPECT_EQ(n_->s_save_have[c.offset / 1024], c.held ? 1 : 0);
    }
    EXPECT_EQ(n_->s_save_ok, 0);
}

// --- online_save.bin --------------------------------------------------------------

bool refuse_rename(const char*, const char*) { return false; }

TEST(SaveFile, TheWholeSaveExactlyAndNothingElse) {
    InTempFolder folder("save_file");
    auto n = std::make_unique<net_state>();
    net_bind_thread(n.get());
    const std::vector<uint8_t> block = planted_block(21);
    std::memcpy(n->s_save, block.data(), kNetSaveBytes);
    EXPECT_EQ(write_save_file(), 0) << "not the whole save yet";
    EXPECT_TRUE(folder.files().empty());

    n->s_save_ok = 1;
    EXPECT_EQ(write_save_file(), 1);
    EXPECT_EQ(folder.files(), std::vector<std::string>{"online_save.bin"});
    const std::string bytes = read_all(folder.path() / "online_save.bin");
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kNetSaveBytes));
    EXPECT_EQ(std::memcmp(bytes.data(), block.data(), kNetSaveBytes), 0);

    // A write that cannot be moved into place leaves the old file and no temporary.
    n->s_save[0] ^= 0xFF;
    plat_set_rename_hook(refuse_rename);
    EXPECT_EQ(write_save_file(), 0);
    plat_set_rename_hook(nullptr);
    EXPECT_EQ(folder.files(), std::vector<std::string>{"online_save.bin"});
    EXPECT_EQ(read_all(folder.path() / "online_save.bin"), bytes);
    net_bind_thread(nullptr);
}

TEST(SaveFile, AnUnwritableFolderLeavesNoFileAndNoTemporary) {
    InTempFolder folder("save_file_shut");
    const std::filesystem::path inner = folder.path() / "shut";
    std::filesystem::create_directory(inner);
    std::filesystem::current_path(inner);
    std::filesystem::permissions(inner, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    auto n = std::make_unique<net_state>();
    net_bind_thread(n.get());
    n->s_save_ok = 1;
    const int written = write_save_file();
    net_bind_thread(nullptr);
    std::filesystem::current_path(folder.path());
    std::filesystem::permissions(inner, std::filesystem::perms::owner_all);
    // A run as root writes anyway: then the whole file and nothing else.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(inner)) names.push_back(e.path().filename().string());
    if (written) {
        EXPECT_EQ(names, std::vector<std::string>{"online_save.bin"});
        EXPECT_EQ(std::filesystem::file_size(inner / "online_save.bin"), static_cast<uintmax_t>(kNetSaveBytes));
    } else {
        EXPECT_TRUE(names.empty());
    }
}

// --- the save at start-up and the step's put --------------------------------------

struct BlockWrites {
    int count = 0;
    std::vector<uint8_t> last;
};
BlockWrites& block_writes() {
    static BlockWrites w;  // not per player
    return w;
}

class SaveAtStartUp : public LockstepTest {
protected:
    void SetUp() override {
        LockstepTest::SetUp();
        mk_exit_notices_reset_for_tests();
        block_writes() = BlockWrites{};
        std::filesystem::remove(folder_.path() / "online_save.bin");
        peer_.drop_socket();
        peer_.use();
        net_reset_for_tests();
        game_ = FakeGame{};
        use_fake_game(peer_.use(), game_);
        peer_.n->game.banner = [](const char*, const char*) {};
        peer_.n->game.online = [] {};  // the product's pad source stays out
        game_.screen = 5;  // the front end: out of play
        game_.loaded = 0;
        peer_.n->game.progress_put = [](const uint8_t* block) {
            block_writes().count++;
            block_writes().last.assign(block, block + kNetSaveBytes);
        };
    }
    void TearDown() override {
        mk_exit_notices_reset_for_tests();
        LockstepTest::TearDown();
    }
    // A new process of the online game as host, with MK_NET_SAVE naming `file`.
    void start_with(const char* file) {
        const std::string request = "host:" + std::to_string(free_port());
        mk_setenv("MK_NET", request.c_str());
        mk_setenv("MK_NET_SAVE", file);
        mk_env_reset_for_tests();
        mk_net_init();
        ASSERT_EQ(peer_.n->s_role, 1);
    }
    static void write_file(const char* name, size_t bytes) {
        const std::vector<uint8_t> block = planted_block(31);
        std::string data(reinterpret_cast<const char*>(block.data()), bytes < block.size() ? bytes : block.size());
        data.resize(bytes, 'x');
        ASSERT_TRUE(plat_file_write_replace(name, data.data(), data.size()));
    }
    InTempFolder folder_{"save_start"};
    Peer peer_;
    FakeGame game_;
};

TEST_F(SaveAtStartUp, OnlyAFileOfExactly4520BytesIsPutInPlace) {
    struct Case {
        const char* name;
        long bytes;  // -1: no file
        bool applied;
    } cases[] = {{"4519 bytes", 4519, false}, {"4520 bytes", 4520, true}, {"4521 bytes: 4520 read", 4521, true},
                 {"empty", 0, false}, {"no file", -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.bytes >= 0) write_file("online_save.bin", static_cast<size_t>(c.bytes));
        LogLines log;
        start_with("online_save.bin");
        EXPECT_EQ(count_of(log.text(), c.applied ? "[NET] the host's save: read, put in place until the level begins\n"
                                                 : "[NET] the host's save: missing\n"),
                  1u)
            << log.text();
        EXPECT_EQ(peer_.n->s_save_apply, c.applied ? 1 : 0);
        for (int frame = 0; frame < 5; frame++) mk_net_step();
        EXPECT_EQ(block_writes().count, c.applied ? 5 : 0) << "every frame, or never";
        if (c.applied) {
            EXPECT_EQ(block_writes().last, planted_block(31));
        }
    }
}

TEST_F(SaveAtStartUp, TheBlockIsPutEveryFrameUntilTheFirstStepAndNotAfter) {
    write_file("online_save.bin", kNetSaveBytes);
    start_with("online_save.bin");
    for (int frame = 0; frame < 3; frame++) mk_net_step();
    EXPECT_EQ(block_writes().count, 3);
    // The meeting ends: the lockstep runs from here on.
    as_after_meeting(*peer_.n);
    for (int frame = 0; frame < 3; frame++) mk_net_step();
    EXPECT_EQ(block_writes().count, 3);
    // Out of play after the level: the game's own progress stays.
    peer_.n->s_active = 0;
    for (int frame = 0; frame < 3; frame++) mk_net_step();
    EXPECT_EQ(block_writes().count, 3);
    EXPECT_EQ(peer_.n->s_save_apply, 0);
}

TEST_F(SaveAtStartUp, WithoutMkNetSaveNoFileIsRead) {
    write_file("online_save.bin", kNetSaveBytes);
    LogLines log;
    const std::string request = "host:" + std::to_string(free_port());
    mk_setenv("MK_NET", request.c_str());
    mk_env_reset_for_tests();
    mk_net_init();
    EXPECT_EQ(log.text().find("the host's save"), std::string::npos) << log.text();
    EXPECT_EQ(peer_.n->s_save_apply, 0);
}

// --- player 2's upgrades and the wait for the next mission --------------------------

std::vector<uint32_t>& joiner_sleeps() {
    static std::vector<uint32_t> ms;  // not per player
    return ms;
}

class UpgradesOverLoopback : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        joiner_sleeps().clear();
        host_.use();
        ASSERT_EQ(net_start_host(0, 2), 1);
        joiner_.use();
        ASSERT_EQ(net_start_join("127.0.0.1", host_.port()), 1);
        joiner_.n->game.sleep = [](uint32_t ms) { joiner_sleeps().push_back(ms); };
        const net_packet hello = net_build_hello(*joiner_.n, 0);
        net_send_to(0, hello.bytes, hello.length);
        ASSERT_TRUE(pump_until(host_, [&] { return net_present(*host_.n, 1) != 0; }));
        ASSERT_TRUE(pump_until(joiner_, [&] { return joiner_.n->s_welcomed != 0; }));
        ASSERT_EQ(joiner_.n->s_me, 1);
    }
    // Hero h's two records, with values of their own.
    static void plant_hero(uint32_t h, uint8_t base) {
        vavodo_fill(kNetHeroProgress + 840 * h, base, 840);
        vavodo_fill(kNetHeroUpgrades + 80 * h, static_cast<uint8_t>(base + 1), 80);
    }
    Peer host_, joiner_;
};

TEST_F(UpgradesOverLoopback, FourSendsReachTheHostWhichAppliesThemOnce) {
    GuestMemory memory;
    MappedRam ram;
    for (uint32_t h = 1; h <= 4; h++) plant_hero(h, static_cast<uint8_t>(0x20 * h));
    joiner_.use();
    {
        LogLines log;
        mk_net_p2_upg_send(2, kNetHeroProgress + 840 * 2, kNetHeroUpgrades + 80 * 2);
        EXPECT_TRUE(log.has("[NET] player 2's upgrades sent to the host (hero 2)\n")) << log.text();
    }
    EXPECT_EQ(joiner_sleeps(), (std::vector<uint32_t>{5, 5, 5, 5}));
    // The host's copy of hero 2 differs until the packet is there (one process, one guest memory).
    vavodo_fill(kNetHeroProgress + 840 * 2, 0, 840);
    vavodo_fill(kNetHeroUpgrades + 80 * 2, 0, 80);
    GuestSnapshot before;
    LogLines log;
    pump_a_while(host_, 30);
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[COOPPOST] online: player 2's upgrades from his machine (hero 2:"), 1u) << text;
    EXPECT_EQ(net_refused(*host_.n, net_refusal::repeated_id), 3u) << "the other three copies";
    EXPECT_EQ(before.changes({{kNetHeroProgress + 840 * 2, kNetHeroProgress + 840 * 3},
                              {kNetHeroUpgrades + 80 * 2, kNetHeroUpgrades + 80 * 3}},
                             false),
              "")
        << "only hero 2's two records";
    for (uint32_t i = 0; i < 840; i++) ASSERT_EQ(rd8(kNetHeroProgress + 840 * 2 + i), 0x40) << i;
    for (uint32_t i = 0; i < 80; i++) ASSERT_EQ(rd8(kNetHeroUpgrades + 80 * 2 + i), 0x41) << i;
    coop_reset_for_tests();  // the apply also wrote player 2's co-op slot record
}

// Only player 2's machine hands his upgrades over: a third player's
// UPGRADES are refused by their sender's slot and change nothing.
TEST_F(UpgradesOverLoopback, ThirdPlayersUpgradesAreRefused) {
    GuestMemory memory;
    MappedRam ram;
    plant_hero(2, 0x30);
    Peer third;
    host_.use();
    host_.n->s_np = 3;
    third.use();
    ASSERT_EQ(net_start_join("127.0.0.1", host_.port()), 1);
    third.n->game.sleep = [](uint32_t) {};
    const net_packet hello = net_build_hello(*third.n, 0);
    net_send_to(0, hello.bytes, hello.length);
    ASSERT_TRUE(pump_until(host_, [&] { return net_present(*host_.n, 2) != 0; }));
    ASSERT_TRUE(pump_until(third, [&] { return third.n->s_welcomed != 0; }));
    ASSERT_EQ(third.n->s_me, 2);
    mk_net_p2_upg_send(2, kNetHeroProgress + 840 * 2, kNetHeroUpgrades + 80 * 2);
    static int s_applied;  // not per player
    s_applied = 0;
    host_.n->game.upgrades = [](int, const uint8_t*, const uint8_t*) { s_applied++; };
    pump_a_while(host_, 30);
    EXPECT_EQ(s_applied, 0);
    EXPECT_EQ(host_.refused(net_refusal::sender_slot), 4u) << "all four copies";
    EXPECT_EQ(host_.n->s_upg_last_id, 0u);
    // Player 2's own are taken.
    joiner_.use();
    mk_net_p2_upg_send(2, kNetHeroProgress + 840 * 2, kNetHeroUpgrades + 80 * 2);
    pump_a_while(host_, 30);
    EXPECT_EQ(s_applied, 1);
}

TEST_F(UpgradesOverLoopback, OnlyAJoinerSendsAndOnlyRecordsInGuestMemory) {
    GuestMemory memory;
    MappedRam ram(0x004AB000);  // the progress block outside the mapped part
    joiner_.use();
    {
        LogLines log;
        mk_net_p2_upg_send(2, kNetHeroProgress + 840 * 2, kNetHeroUpgrades + 80 * 2);
        EXPECT_TRUE(log.has("[NET] player 2's upgrades not sent: hero 2's records are not in guest memory\n"))
            << log.text();
    }
    MappedRam whole;
    host_.use();
    mk_net_p2_upg_send(2, kNetHeroProgress + 840 * 2, kNetHeroUpgrades + 80 * 2);
    joiner_.use();
    for (const int hero : {0, 5}) mk_net_p2_upg_send(hero, kNetHeroProgress, kNetHeroUpgrades);
    EXPECT_TRUE(joiner_sleeps().empty());
    host_.n->game.upgrades = [](int, const uint8_t*, const uint8_t*) { FAIL() << "nothing was sent"; };
    pump_a_while(host_);
    EXPECT_EQ(host_.refused(), 0u);
}

TEST_F(UpgradesOverLoopback, TheWaitForTheNextMissionIsAJoinersOnly) {
    std::vector<int> modes;
    static std::vector<int>* s_modes;  // not per player
    s_modes = &modes;
    for (Peer* p : {&host_, &joiner_}) p->n->game.relaunch = [](int mode) { s_modes->push_back(mode); };
    mk_setenv("MK_NET_NOTE", "ONLINE: the host left the game");
    host_.use();
    mk_net_post_wait();
    EXPECT_TRUE(modes.empty());
    EXPECT_EQ(host_.n->s_settings.b[22], 0);
    EXPECT_EQ(host_.n->s_post_wait, 0);
    joiner_.use();
    LogLines log;
    mk_net_post_wait();
    EXPECT_TRUE(log.has("[NET] player 2 ready: waiting for player 1 to choose the mission\n")) << log.text();
    EXPECT_EQ(modes, std::vector<int>{0});
    // Byte 22 goes to the new process in the exported block (this process forgets it).
    const char* block = net_env_value(joiner_.n->s_relaunch_env, "MK_NET_SETTINGS");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block).substr(44, 2), "01");
    EXPECT_EQ(joiner_.n->s_post_wait, 1);
    mk_env_reset_for_tests();
    EXPECT_STREQ(mk_getenv("MK_NET_POSTWAIT"), "1");
    EXPECT_EQ(mk_getenv("MK_NET_NOTE"), nullptr);
}

// Over loopback: a chunk from a socket that is not the host's is refused;
// the host's own is taken.
TEST_F(UpgradesOverLoopback, AJoinerTakesSaveChunksFromItsHostOnly) {
    Stranger stranger;
    std::vector<uint8_t> chunk = peer_datagram(10, 0, 22 + 424);
    chunk[12] = 0x00;
    chunk[13] = 0x10;  // offset 4096
    chunk[16] = 424 & 255;
    chunk[17] = 424 >> 8;
    for (size_t i = 22; i < chunk.size(); i++) chunk[i] = static_cast<uint8_t>(i);
    stranger.send(joiner_, chunk);
    pump_a_while(joiner_);
    EXPECT_EQ(joiner_.n->s_save_have[4], 0);
    EXPECT_EQ(joiner_.refused(net_refusal::stranger), 1u);
    host_.use();
    net_send_to(1, chunk.data(), static_cast<int>(chunk.size()));
    ASSERT_TRUE(pump_until(joiner_, [&] { return joiner_.n->s_save_have[4] != 0; }));
    EXPECT_EQ(joiner_.n->s_save[4096 + 1], 23);
}

// --- the hand-off's passes, the other peers in turn inside the host's sleeps -----

struct Turns {
    std::vector<Peer*> others;  // run a lobby frame at every sleep of the host
    int sleeps = 0;
    int all_held_at = 0;       // the sleep after which the host first saw every flag
    std::function<void(int)> at_sleep;
};
Turns& turns() {
    static Turns t;  // not per player
    return t;
}
std::vector<std::pair<const net_state*, int>>& handoff_relaunches() {
    static std::vector<std::pair<const net_state*, int>> asked;  // not per player
    return asked;
}

bool host_sees_every_flag(const net_state& n, int players) {
    for (int slot = 1; slot < players; slot++)
        if (net_present(n, slot) && !n.s_lb_saveok[slot]) return false;
    return true;
}

class HandoffPasses : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        mk_setenv("MK_NET_ROUTE", "127.0.0.1");
        mk_setenv("MK_NET_4P", "1");
        mk_env_reset_for_tests();
        turns() = Turns{};
        handoff_relaunches().clear();
        for (Peer* p : {&host_, &j_[0], &j_[1]}) {
            p->n->s_lobby = 1;
            p->n->game.screen = [] { return 5u; };
            p->n->game.relaunch = [](int mode) { handoff_relaunches().push_back({&net_live(), mode}); };
            p->n->game.sleep = [](uint32_t ms) { advance(ms); };
        }
        host_.n->s_port = free_port();
    }
    void TearDown() override {
        mk_setenv("MK_NET_ROUTE", nullptr);
        mk_setenv("MK_NET_4P", nullptr);
        PeerTest::TearDown();
    }
    static void frame(Peer& p) {
        p.use();
        net_pump();
        mk_net_lobby_tick_();
    }
    // The host of `players` and `joiners` joiners in the lobby, all welcomed,
    // the host's save flow begun; then the host's sleeps run the others.
    void meet(int players, int joiners) {
        host_.use();
        settings_players() = static_cast<uint8_t>(players);
        mk_net_lobby_host();
        for (int i = 0; i < joiners; i++) {
            j_[i].use();
            std::snprintf(j_[i].n->s_host_addr, sizeof(j_[i].n->s_host_addr), "127.0.0.1");
            j_[i].n->s_port = host_.n->s_port;
            mk_net_lobby_join();
            for (int r = 0; r < 40 && !j_[i].n->s_welcomed; r++) {
                frame(host_);
                for (int k = 0; k <= i; k++) frame(j_[k]);
                hs_sleep(1, false);
                advance(20);
            }
            ASSERT_EQ(j_[i].n->s_welcomed, 1) << i;
        }
        host_.use();
        settings_host_save() = 1;
        host_.n->game.progress_get = [](uint8_t* block) {
            const std::vector<uint8_t> b = planted_block(41);
            std::memcpy(block, b.data(), b.size());
        };
        host_.n->game.sleep = [](uint32_t ms) {
            advance(ms);
            Turns& t = turns();
            t.sleeps++;
            net_state* host = &net_live();
            for (Peer* p : t.others) frame(*p);
            if (t.at_sleep) t.at_sleep(t.sleeps);
            net_bind_thread(host);
            if (!t.all_held_at && host_sees_every_flag(*host, settings_player_count())) t.all_held_at = t.sleeps;
        };
        net_save_take_from_game();
    }
    // The hand-off's passes on the host: what it returned, the passes and the test time they took.
    struct Run {
        int held, passes;
        uint64_t ms;
    };
    Run hand_off() {
        host_.use();
        const uint64_t from = peer_clock().load();
        Run r{};
        r.held = net_save_send_until_held(&r.passes);
        r.ms = peer_clock().load() - from;
        return r;
    }
    static std::vector<uint8_t> save_of(const Peer& p) { return {p.n->s_save, p.n->s_save + kNetSaveBytes}; }
    Peer host_;
    Peer j_[2];
    InTempFolder folder_{"handoff"};
};

TEST_F(HandoffPasses, EndsAfterThePassInWhichTheLastFlagArrives) {
    meet(3, 2);
    turns().others = {&j_[0], &j_[1]};
    const Run r = hand_off();
    EXPECT_EQ(r.held, 1);
    ASSERT_GT(turns().all_held_at, 0);
    // The pass of the sleep that saw the last flag, and no pass after it.
    EXPECT_EQ(r.passes, (turns().all_held_at - 1) / 20 + 1);
    EXPECT_EQ(turns().sleeps, r.passes * 20);
    EXPECT_LT(r.ms, 2000u);
    for (Peer* j : {&j_[0], &j_[1]}) {
        EXPECT_EQ(j->n->s_save_ok, 1);
        EXPECT_EQ(save_of(*j), planted_block(41));
    }
    EXPECT_TRUE(handoff_relaunches().empty()) << "the start counter has not moved";
}

TEST_F(HandoffPasses, AJoinerWhoLeftDuringItDoesNotHoldItUp) {
    meet(3, 2);
    turns().others = {&j_[0]};  // the second joiner never reads the chunks
    turns().at_sleep = [this](int sleep) {
        if (sleep != 30) return;
        j_[1].use();
        mk_net_lobby_leave();
        turns().others.push_back(&j_[1]);
    };
    const Run r = hand_off();
    EXPECT_EQ(r.held, 1);
    EXPECT_EQ(net_present(*host_.n, 2), 0);
    EXPECT_LT(r.ms, 2000u);
    EXPECT_EQ(j_[1].n->s_save_ok, 0);
}

TEST_F(HandoffPasses, AJoinerWhoNeverAnswersHoldsIt120SecondsAndNoLonger) {
    meet(3, 2);
    turns().others = {&j_[0]};
    const Run r = hand_off();
    EXPECT_EQ(r.held, 0);
    EXPECT_GE(r.ms, kNetSaveWaitMs);
    EXPECT_LT(r.ms, kNetSaveWaitMs + 101) << "the pass that passed 120 s is the last";
    EXPECT_EQ(j_[0].n->s_save_ok, 1);
}

// Byte 1 outside 2 to 4 (from MK_NET_SETTINGS with MK_NET_4P) counts as 2:
// only slot 1 holds the hand-off, and nothing is read past the block.
TEST_F(HandoffPasses, APlayerCountOutsideTwoToFourCountsAsTwo) {
    meet(3, 2);
    host_.use();
    settings_players() = 9;
    turns().others = {&j_[0]};  // slot 2 is present but silent
    const Run r = hand_off();
    EXPECT_EQ(r.held, 1);
    EXPECT_LT(r.ms, 2000u);
    EXPECT_EQ(settings_players(), 9) << "carried unchanged";
}

// After the passes: the host's file, then each joiner sees the start
// counter move with the whole save, writes its own file and relaunches.
TEST_F(HandoffPasses, EveryMachineWritesTheSameFileAndTheJoinersRelaunch) {
    meet(3, 2);
    turns().others = {&j_[0], &j_[1]};
    ASSERT_EQ(hand_off().held, 1);
    turns().others.clear();
    host_.use();
    ASSERT_EQ(write_save_file(), 1);
    const std::string host_file = read_all(folder_.path() / "online_save.bin");
    ASSERT_EQ(host_file.size(), static_cast<size_t>(kNetSaveBytes));
    EXPECT_EQ(std::memcmp(host_file.data(), planted_block(41).data(), kNetSaveBytes), 0);
    settings_raise_start();
    // Each joiner in a working folder of its own.
    TempDir own[2] = {TempDir("handoff_j1"), TempDir("handoff_j2")};
    for (int round = 0; round < 20; round++) {
        frame(host_);
        advance(260);
        for (int i = 0; i < 2; i++) {
            std::filesystem::current_path(own[i].path());
            frame(j_[i]);
        }
        std::filesystem::current_path(folder_.path());
        hs_sleep(1, false);
    }
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read_all(own[i].path() / "online_save.bin"), host_file);
        int ones = 0;
        for (const auto& [record, mode] : handoff_relaunches()) ones += record == j_[i].n.get() && mode == 1;
        EXPECT_EQ(ones, 1);
    }
}

}  // namespace VAVODO_TEST_FILE
