// The co-op post-level screens: scripts of the stats and shop screens'
// words tick by tick over planted screens, with the players named in their
// co-op slots and the stand-ins recording keeps and shops. Online on the
// other machine the product's record is a welcomed joiner of a host peer on
// loopback: its relaunches are recorded, and the host peer records the
// upgrades it takes.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mods/coop/coop_upgrades.h"
#include "mods/heroes/hero_records.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/upgrade_pictures.h"
#include "mods/net/net_connection.h"
#include "mods/net/net_packets.h"
#include "mods/net/peer_fixture.h"
#include "mods/net/save_handoff.h"
#include "screen_tick_fixture.h"
#include "support/fake_fn.h"
#include "support/guest_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr int64_t kLeave = -1;  // the word is left as it is

struct Step {
    uint32_t screen;
    int64_t stats_next, shop_next;  // planted before the tick
    int ph, cx;                     // after the tick
    uint32_t hero;
    int64_t stats_after, shop_after;  // kLeave: not checked
    uint32_t spend = 0;               // before the tick: the shop sets experience 555 in this hero's record
};

struct Script {
    const char* name;
    std::vector<const char*> players;
    int online;  // 0 offline, 1 on player 1's machine, 2 on the other
    const char* switch_name;
    std::vector<Step> steps;
    std::vector<std::pair<int, int>> keeps;
    std::vector<std::string> lines;
    std::vector<std::pair<int, uint32_t>> copied_in;   // slot image -> hero record, still there at the end
    std::vector<std::pair<uint32_t, int>> copied_out;  // hero record -> slot image
    int shop_begins, shop_ends, results_set_ups, post_waits, upgrade_sends;
};

std::string coop(const char* text) { return std::string("[COOPPOST] ") + text + "\n"; }

const std::vector<Script>& scripts() {
    static const std::vector<Script> kScripts = {
        {"two extra players with the same extra hero: the second has none of his own",
         {"mervald", "MERVALD"},
         0,
         nullptr,
         {{9, 0, kLeave, 0, 0, 1, 0, kLeave},
          {9, 10, kLeave, 1, 1, 4, 9, kLeave},
          {9, 0, kLeave, 1, 1, 4, 0, kLeave},
          {9, 10, kLeave, 2, 0, 1, 10, 0},
          {10, kLeave, 0, 2, 0, 1, kLeave, 0},
          {10, kLeave, 7, 3, 1, 4, kLeave, 10},
          {10, kLeave, 0, 3, 1, 4, kLeave, 0},
          {10, kLeave, 7, 4, 1, 1, kLeave, 7, 4},
          {1, kLeave, kLeave, 0, 0, 1, kLeave, kLeave}},
         {{1, 1}, {2, 4}, {-1, 1}, {-2, 4}},
         {coop("player 2: character 'mervald', his screens as hero 4 (an extra hero)"),
          coop("player 3: character 'MERVALD', his screens as hero 0"),
          coop("player 1's stats done: player 2's (hero 4)"), coop("player 2's stats screen set up for hero 4"),
          coop("the extra players' stats done: player 1's upgrades"), coop("next: player 2's upgrades (hero 4)"),
          coop("player 2's shop open: audio fade flag [43BD21] 6"),
          coop("player 2's upgrades done (experience 555, level 10)"),
          coop("every player's upgrades done: player 1's hero back for the save")},
         {},
         {{4, 0}},
         2, 2, 1, 0, 0},
        {"an extra player whose hero is player 1's has no screens of his own",
         {"caldrin"},
         0,
         nullptr,
         {{9, 10, kLeave, 0, 0, 1, 10, kLeave}, {10, kLeave, 0, 0, 0, 1, kLeave, 0}, {10, kLeave, 7, 0, 0, 1, kLeave, 7}},
         {},
         {coop("player 2: character 'caldrin', his screens as hero 0")},
         {},
         {},
         0, 0, 0, 0, 0},
        {"three players, only player 3 his own: stats again for him, player 1's shop, then his",
         {"caldrin", "borrik"},
         0,
         nullptr,
         {{9, 10, kLeave, 1, 2, 3, 9, kLeave},
          {9, 0, kLeave, 1, 2, 3, 0, kLeave},
          {9, 10, kLeave, 2, 0, 1, 10, 0},
          {10, kLeave, 0, 2, 0, 1, kLeave, 0},
          {10, kLeave, 7, 3, 2, 3, kLeave, 10},
          {10, kLeave, 0, 3, 2, 3, kLeave, 0},
          {10, kLeave, 1, 4, 2, 1, kLeave, 1, 3}},
         {{1, 1}, {3, 3}, {-1, 1}, {-3, 3}},
         {coop("player 2: character 'caldrin', his screens as hero 0"),
          coop("player 3: character 'borrik', his screens as hero 3"),
          coop("player 1's stats done: player 3's (hero 3)"), coop("player 3's stats screen set up for hero 3"),
          coop("next: player 3's upgrades (hero 3)"), coop("player 3's shop open: audio fade flag [43BD21] 6"),
          coop("player 3's upgrades done (experience 555, level 11)"),
          coop("every player's upgrades done: player 1's hero back for the save")},
         {},
         {{3, 1}},
         0, 0, 1, 0, 0},
        {"an extra hero whose shop refuses him has no screens",
         {"corvath"},
         0,
         nullptr,
         {{9, 10, kLeave, 0, 0, 1, 10, kLeave}},
         {},
         {coop("player 2: character 'corvath', his screens as hero 0")},
         {},
         {},
         0, 0, 0, 0, 0},
        {"online on player 1's machine: no screens for the others",
         {"borrik"},
         1,
         nullptr,
         {{9, 10, kLeave, 0, 0, 1, 10, kLeave}},
         {},
         {coop("player 2: character 'borrik', his screens as hero 3")},
         {},
         {},
         0, 0, 0, 0, 0},
        {"online on the other machine: player 2's stats, then straight to his shop, sent to player 1",
         {"borrik"},
         2,
         nullptr,
         {{9, 10, kLeave, 1, 1, 3, 9, kLeave},
          {9, 0, kLeave, 1, 1, 3, 0, kLeave},
          {9, 10, kLeave, 3, 1, 3, 10, 0},
          {10, kLeave, 0, 3, 1, 3, kLeave, 0},
          {10, kLeave, 7, 4, 1, 1, kLeave, 7, 3}},
         {{1, 1}, {2, 3}, {-2, 3}},
         {coop("online: player 2's upgrades (hero 3)"), coop("player 2's shop open: audio fade flag [43BD21] 6"),
          coop("player 2's upgrades done (experience 555, level 10)"),
          coop("every player's upgrades done: player 1's hero back for the save")},
         {},
         {{3, 0}},
         0, 0, 1, 1, 1},
        {"online on the other machine with a copy of player 1's hero: to the Online menu",
         {"caldrin"},
         2,
         nullptr,
         {{9, 0, kLeave, 0, 0, 1, 0, kLeave}, {9, 10, kLeave, 0, 0, 1, 10, kLeave}},
         {},
         {coop("online: no screens of player 2's own (a copy of player 1's hero): to the Online menu")},
         {},
         {},
         0, 0, 0, 1, 0},
        {"online on the other machine with a copy of player 1's hero: he plays the level and player 1's stats",
         {"caldrin"},
         2,
         nullptr,
         {{6, kLeave, kLeave, 0, 0, 1, kLeave, kLeave}, {6, kLeave, kLeave, 0, 0, 1, kLeave, kLeave},
          {9, 0, kLeave, 0, 0, 1, 0, kLeave}},
         {},
         {},
         {},
         {},
         0, 0, 0, 0, 0},
        {"online on the other machine with a copy of player 1's hero: the stats word at 10 in play, then the "
         "stats screen before player 1's stats are done",
         {"caldrin"},
         2,
         nullptr,
         {{6, 10, kLeave, 0, 0, 1, 10, kLeave}, {9, 0, kLeave, 0, 0, 1, 0, kLeave}},
         {},
         {},
         {},
         {},
         0, 0, 0, 0, 0},
        {"MK_COOP_NOP2SCREENS: the game's own screens",
         {"borrik"},
         0,
         "MK_COOP_NOP2SCREENS",
         {{9, 10, kLeave, 0, 0, 1, 10, kLeave}, {10, kLeave, 7, 0, 0, 1, kLeave, 7}},
         {},
         {},
         {},
         {},
         0, 0, 0, 0, 0},
        {"MK_COOP_TESTSTALE: the shop's next word left at 7 for player 1's shop",
         {"borrik"},
         0,
         "MK_COOP_TESTSTALE",
         {{9, 10, kLeave, 1, 1, 3, 9, kLeave}, {9, 0, kLeave, 1, 1, 3, 0, kLeave}, {9, 10, kLeave, 2, 0, 1, 10, 7}},
         {{1, 1}, {2, 3}, {-1, 1}},
         {coop("test: the shop's +4 left at 7, as after a save")},
         {{0, 3}},
         {},
         0, 0, 1, 0, 0},
    };
    return kScripts;
}

// The keeps (player, hero) and put-backs (-player, hero) the keep records
// logged, in order.
std::vector<std::pair<int, int>> keeps_in(const std::string& text) {
    std::vector<std::pair<int, int>> keeps;
    for (size_t at = text.find("[COOPPOST]   player "); at != std::string::npos;
         at = text.find("[COOPPOST]   player ", at + 1)) {
        int p = 0, hero = 0;
        const char* line = text.c_str() + at;
        if (std::sscanf(line, "[COOPPOST]   player %d's state kept (hero %d:", &p, &hero) == 2)
            keeps.push_back({p, hero});
        else if (std::sscanf(line, "[COOPPOST]   player %d's state put back for his shop (hero %d:", &p, &hero) == 2)
            keeps.push_back({-p, hero});
    }
    return keeps;
}

// What the host peer's game was handed: hero, 840-byte record, 80-byte upgrades.
struct TakenUpgrades {
    int hero;
    std::vector<uint8_t> progress, upgrades;
};
std::vector<TakenUpgrades>& taken_upgrades() {
    static std::vector<TakenUpgrades> taken;  // not per player
    return taken;
}
std::vector<int>& relaunches() {
    static std::vector<int> modes;  // not per player
    return modes;
}

class PostLevelScreens : public ScreenTickTest {
protected:
    void SetUp() override {
        ScreenTickTest::SetUp();
        results_ = std::make_unique<FakeFn>(0x00071970, 0);
        for (uint32_t hero = 1; hero <= 4; hero++) vavodo_fill(fixes::hero_record(hero), 0x10 * hero, 840);
        for (uint32_t hero = 1; hero <= 4; hero++) vavodo_fill(fixes::hero_upgrades(hero), 0x0B * hero, 80);
        wr8(fixes::kHeroByte, 1);
        wr8(fixes::kFadeFlag, 6);
        taken_upgrades().clear();
        relaunches().clear();
    }
    void TearDown() override {
        results_.reset();
        // The product's record closes its socket before the reset forgets it.
        if (g_net.s_sock != kPlatUdpClosed) plat_udp_close(g_net.s_sock);
        g_net.s_sock = kPlatUdpClosed;
        host_.reset();
        for (const char* name : {"MK_NET_BIND", "MK_NET_POSTWAIT", "MK_NET_NOTE"}) mk_setenv(name, nullptr);
        net_switches_reset_for_tests();
        ScreenTickTest::TearDown();
    }
    void start(const Script& s) {
        clone_players(s.players);
        if (s.online == 1) net_set_for_tests({.role = 1, .me = 0});
        if (s.online == 2) join_a_host();
        if (s.switch_name) set_switch(s.switch_name, "1");
    }
    // The product's record as player 2 of a host peer on 127.0.0.1, welcomed.
    void join_a_host() {
        mk_setenv("MK_NET_BIND", "127.0.0.1");
        net_switches_reset_for_tests();
        host_ = std::make_unique<Peer>();
        host_->use();
        ASSERT_EQ(net_start_host(0, 2), 1);
        host_->n->game.upgrades = [](int hero, const uint8_t* progress, const uint8_t* upgrades) {
            taken_upgrades().push_back({hero, std::vector<uint8_t>(progress, progress + 840),
                                        std::vector<uint8_t>(upgrades, upgrades + 80)});
        };
        net_bind_thread(nullptr);
        ASSERT_EQ(net_start_join("127.0.0.1", host_->port()), 1);
        g_net.game.relaunch = [](int mode) { relaunches().push_back(mode); };
        g_net.game.sleep = [](uint32_t) {};
        const net_packet hello = net_build_hello(g_net, 0);
        net_send_to(0, hello.bytes, hello.length);
        for (int i = 0; i < 200 && !g_net.s_welcomed; i++) {
            host_->pump();
            net_bind_thread(nullptr);
            net_pump();
            hs_sleep(1, false);
        }
        ASSERT_EQ(mk_net_on(), 1);
        ASSERT_EQ(mk_net_me(), 1);
    }
    // The host peer reads what came, then the product's record is bound again.
    void host_reads() {
        for (int i = 0; i < 30; i++) {
            host_->pump();
            hs_sleep(1, false);
        }
        net_bind_thread(nullptr);
    }
    std::unique_ptr<Peer> host_;
    static void run(const Step& t) {
        wr32(fixes::kGameApp, t.screen);
        if (t.stats_next != kLeave) wr32(fixes::kStatsNext, static_cast<uint32_t>(t.stats_next));
        if (t.shop_next != kLeave) wr32(fixes::kShopNext, static_cast<uint32_t>(t.shop_next));
        if (t.spend) wr32(fixes::hero_record(t.spend) + fixes::kRecExperience, 555);
        tick();
    }
    static void expect(const Step& t) {
        EXPECT_EQ(fixes::g_post_level.ph, t.ph);
        EXPECT_EQ(fixes::g_post_level.cx, t.cx);
        EXPECT_EQ(rd8(fixes::kHeroByte), t.hero);
        if (t.stats_after != kLeave) {
            EXPECT_EQ(rd32(fixes::kStatsNext), static_cast<uint32_t>(t.stats_after));
        }
        if (t.shop_after != kLeave) {
            EXPECT_EQ(rd32(fixes::kShopNext), static_cast<uint32_t>(t.shop_after));
        }
    }
    std::unique_ptr<FakeFn> results_;
};

TEST_F(PostLevelScreens, ScriptsOverThePlantedScreens) {
    for (const Script& s : scripts()) {
        SCOPED_TRACE(s.name);
        TearDown();
        SetUp();
        start(s);
        std::string text;
        {
            LogLines log;
            for (size_t i = 0; i < s.steps.size(); i++) {
                SCOPED_TRACE(testing::Message() << "tick " << i + 1);
                run(s.steps[i]);
                expect(s.steps[i]);
            }
            text = log.text();
        }
        // Once each: the wait for the next mission relaunches, and a relaunch
        // that did not start a new process ends the online game here.
        for (const std::string& line : s.lines) EXPECT_EQ(count_of(text, line), 1u) << line << text;
        EXPECT_EQ(keeps_in(text), s.keeps) << text;
        for (const auto& [p, hero] : s.keeps)
            if (p > 0) { EXPECT_EQ(coop_pk[p - 1].kept, 1) << "player " << p; }
        for (const auto& [slot, hero] : s.copied_in) {
            // The record went in whole, and the game's records of the others stayed.
            std::vector<unsigned char> want(840, static_cast<unsigned char>(0xA0 + slot));
            int32_t experience = 100 + slot, level = 10 + slot;
            std::memcpy(want.data() + fixes::kRecExperience, &experience, 4);
            std::memcpy(want.data() + fixes::kRecLevel, &level, 4);
            EXPECT_EQ(record_of(hero), want) << "hero " << hero;
        }
        for (const auto& [hero, slot] : s.copied_out) {
            const std::vector<unsigned char> image = image_of(slot);
            int32_t experience;
            std::memcpy(&experience, image.data() + fixes::kRecExperience, 4);
            EXPECT_EQ(experience, 555) << "slot " << slot << ": what his shop bought";
            // An extra hero's shop ends by giving hero 4 back what he held
            // before it; a game hero's record keeps what was bought.
            if (s.shop_ends) continue;
            EXPECT_EQ(image, record_of(hero)) << "slot " << slot;
            EXPECT_EQ(rd32(fixes::hero_record(hero) + fixes::kRecExperience), 555u);
        }
        for (uint32_t hero = 1; hero <= 4; hero++) {
            bool touched = false;
            for (const auto& c : s.copied_in) touched = touched || c.second == hero;
            for (const auto& c : s.copied_out) touched = touched || c.first == hero;
            if (!touched) {
                EXPECT_EQ(record_of(hero), std::vector<unsigned char>(840, static_cast<unsigned char>(0x10 * hero)));
            }
        }
        EXPECT_EQ(coop_slot_cur, 0) << "the live slot is put back";
        EXPECT_EQ(count_of(text, " for his screen\n"), static_cast<size_t>(s.shop_begins)) << "shops begun";
        EXPECT_EQ(count_of(text, "'s kept, hero 4 back\n"), static_cast<size_t>(s.shop_ends)) << "shops ended";
        EXPECT_EQ(results_->count(), static_cast<size_t>(s.results_set_ups));
        // Each wait for the host's next mission is a relaunch into the Online menu.
        EXPECT_EQ(relaunches(), std::vector<int>(static_cast<size_t>(s.post_waits), 0));
        EXPECT_EQ(count_of(text, "[NET] player 2 ready: waiting for player 1 to choose the mission\n"),
                  static_cast<size_t>(s.post_waits));
        EXPECT_EQ(count_of(text, "[NET] player 2's upgrades sent to the host (hero 3)\n"),
                  static_cast<size_t>(s.upgrade_sends));
        if (host_) {
            // Four copies sent, one taken: hero 3's records as his shop left them.
            host_reads();
            ASSERT_EQ(taken_upgrades().size(), static_cast<size_t>(s.upgrade_sends));
            if (s.upgrade_sends) {
                EXPECT_EQ(taken_upgrades()[0].hero, 3);
                EXPECT_EQ(taken_upgrades()[0].progress, record_of(3));
                EXPECT_EQ(taken_upgrades()[0].upgrades, std::vector<uint8_t>(80, 0x0B * 3));
            }
        }
        if (s.switch_name && !std::strcmp(s.switch_name, "MK_COOP_NOP2SCREENS")) {
            EXPECT_EQ(text.find("[COOPPOST]"), std::string::npos) << text;
        }
    }
}

// Each player's record and progress words are kept at the end of his stats
// and put back when his shop begins.
TEST_F(PostLevelScreens, EachPlayersProgressWordsArePutBackForHisShop) {
    constexpr uint32_t kPointsToCome = 0x004AB67C, kByte = 0x004AB678, kWord = 0x004AB270;
    const auto words = [&](uint32_t points, uint8_t byte, uint32_t word) {
        wr32(kPointsToCome, points);
        wr8(kByte, byte);
        wr32(kWord, word);
    };
    const auto expect_words = [&](uint32_t points, uint8_t byte, uint32_t word) {
        EXPECT_EQ(rd32(kPointsToCome), points);
        EXPECT_EQ(rd8(kByte), byte);
        EXPECT_EQ(rd32(kWord), word);
    };
    start(scripts()[0]);
    words(1500, 3, 0x111);
    const Step steps[] = {{9, 10, kLeave, 1, 1, 4, 9, kLeave}, {9, 0, kLeave, 1, 1, 4, 0, kLeave},
                          {9, 10, kLeave, 2, 0, 1, 10, 0},     {10, kLeave, 0, 2, 0, 1, kLeave, 0},
                          {10, kLeave, 7, 3, 1, 4, kLeave, 10}};
    run(steps[0]);
    run(steps[1]);
    words(222, 4, 0x222);  // his stats screen's
    vavodo_fill(fixes::hero_record(4), 0x44, 840);
    run(steps[2]);
    expect(steps[2]);
    expect_words(1500, 3, 0x111);
    run(steps[3]);
    words(7, 7, 7);
    vavodo_fill(fixes::hero_record(4), 0, 840);
    run(steps[4]);
    expect(steps[4]);
    expect_words(222, 4, 0x222);
    EXPECT_EQ(rd8(fixes::hero_record(4) + 0x10), 0x44u) << "his record as his stats left it";
}

// The stats screen's set-up runs on the stats screen, as a call of the host.
TEST_F(PostLevelScreens, TheStatsScreenIsSetUpOnItsObject) {
    start(scripts()[0]);
    run({9, 10, kLeave, 1, 1, 4, 9, kLeave});
    run({9, 0, kLeave, 1, 1, 4, 0, kLeave});
    ASSERT_EQ(results_->count(), 1u);
    EXPECT_EQ(results_->calls[0].ecx, fixes::kStatsScreen);
    EXPECT_EQ(results_->calls[0].ra, fixes::kHostCallSite);
    EXPECT_EQ(s_shop_g, 1) << "mervald's shop begun";
}

// His stats screen asks for his results picture once; without the game's
// results file here the patch gives up until the next results screen.
TEST_F(PostLevelScreens, HisStatsScreenAsksForHisResultsPicture) {
    start(scripts()[0]);
    s_end_loaded = -1;
    LogLines log;
    run({9, 10, kLeave, 1, 1, 4, 9, kLeave});
    run({9, 0, kLeave, 1, 1, 4, 0, kLeave});
    EXPECT_EQ(count_of(log.text(), "[HEROES] results picture: the one read not found in its file\n"), 1u)
        << log.text();
    EXPECT_EQ(s_end_loaded, -2);
}

// Without a host function at the set-up's address the call is skipped; the line is written.
TEST_F(PostLevelScreens, AnUnboundSetUpIsSkipped) {
    start(scripts()[0]);
    run({9, 10, kLeave, 1, 1, 4, 9, kLeave});
    DispatchTable only_the_lock({{0x000E6080, 0, sub_000E6080}}, false);
    LogLines log;
    run({9, 0, kLeave, 1, 1, 4, 0, kLeave});
    EXPECT_EQ(results_->count(), 0u);
    EXPECT_TRUE(log.has(coop("player 2's stats screen set up for hero 4"))) << log.text();
}

// Record copies switch to the player's slot and back to the live one.
TEST_F(PostLevelScreens, RecordCopiesSwitchToHisSlotAndBack) {
    start(scripts()[2]);  // player 3 (slot 1) has screens of his own
    run({9, 10, kLeave, 1, 2, 3, 9, kLeave});
    EXPECT_EQ(s_slot_pairs[0][0].from, 0xA0u) << "slot 0's pair list stored by the switch away";
    EXPECT_EQ(s_slot_at, 0);
    EXPECT_EQ(mk_coop_skin_pairs[0].from, 0xA0u) << "and live again after the switch back";
    EXPECT_EQ(coop_slot_cur, 0);
}

// The forced re-run of a shop: its state reset and the next player's shop begun.
TEST_F(PostLevelScreens, AShopInStateFourIsRunAgainForTheNextPlayer) {
    start(scripts()[2]);
    for (int i = 0; i < 4; i++) run(scripts()[2].steps[i]);  // player 1's shop seen
    wr32(fixes::kShopState, 4);
    wrf(fixes::kShopScale, 2.5f);
    wr32(fixes::kShopStep, 9);
    run({10, kLeave, 0, 3, 2, 3, kLeave, 10});
    expect({10, kLeave, 0, 3, 2, 3, kLeave, 10});
    EXPECT_EQ(rd32(fixes::kShopState), 0u);
    EXPECT_EQ(rd32(fixes::kShopStep), 3u);
    EXPECT_EQ(rdf(fixes::kShopScale), 1.0f);
}

// With nobody after player 1 the state word 4 is the game's business.
TEST_F(PostLevelScreens, NoReRunWithoutANextPlayer) {
    start(scripts()[2]);
    for (int i = 0; i < 6; i++) run(scripts()[2].steps[i]);  // player 3's shop open
    wr32(fixes::kShopState, 4);
    run({10, kLeave, 0, 3, 2, 3, kLeave, 0});
    EXPECT_EQ(rd32(fixes::kShopState), 4u);
}

// Leaving to screen 1, 4 or 6 in any phase closes an open shop and ends the sequence.
TEST_F(PostLevelScreens, LeavingEndsTheSequenceInEveryPhase) {
    struct Case {
        int ticks;  // of the first script
        int phase;
        bool shop_open;
    } cases[] = {{2, 1, true}, {4, 2, false}, {7, 3, true}, {8, 4, false}};
    for (const Case& c : cases) {
        for (uint32_t screen : {1u, 4u, 6u}) {
            SCOPED_TRACE(testing::Message() << "phase " << c.phase << " to screen " << screen);
            TearDown();
            SetUp();
            start(scripts()[0]);
            for (int i = 0; i < c.ticks; i++) run(scripts()[0].steps[i]);
            ASSERT_EQ(fixes::g_post_level.ph, c.phase);
            EXPECT_EQ(s_shop_g >= 0, c.shop_open);
            run({screen, kLeave, kLeave, 0, 0, 0, kLeave, kLeave});
            EXPECT_EQ(fixes::g_post_level.ph, 0);
            EXPECT_EQ(mk_coop_post_ph, 0);
            EXPECT_EQ(fixes::g_post_level.hon, 0);
            EXPECT_EQ(s_shop_g, -1) << "no shop left open";
        }
    }
}

// The phase is copied for the other hooks before the sequence moves it.
TEST_F(PostLevelScreens, ThePhaseIsCopiedEveryTick) {
    start(scripts()[0]);
    run(scripts()[0].steps[1]);
    EXPECT_EQ(mk_coop_post_ph, 0);
    run(scripts()[0].steps[2]);
    EXPECT_EQ(mk_coop_post_ph, 1);
}

// Without clone co-op, or without an extra player, the screens are the game's.
TEST_F(PostLevelScreens, OnlyCloneCoopWithAnExtraPlayerHasTheSequence) {
    struct Case {
        const char* name;
        int mode, menu;
        uint32_t p2;
        int ph;
    } cases[] = {{"clone", 3, 0, 0x80010000u, 1},       {"menu's co-op", 0, 1, 0x80010000u, 1},
                 {"co-op on", 1, 1, 0x80010000u, 0},     {"off", 0, 0, 0x80010000u, 0},
                 {"no extra player", 3, 0, 0x0000FFFFu, 0}, {"the first extra player", 3, 0, 0x00010000u, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        start(scripts()[2]);
        set_coop_mode(c.mode);
        mk_coop_menu_on = c.menu;
        coop_p2 = c.p2;
        run({9, 10, kLeave, c.ph, c.ph ? 2 : 0, c.ph ? 3u : 1u, kLeave, kLeave});
        expect({9, 10, kLeave, c.ph, c.ph ? 2 : 0, c.ph ? 3u : 1u, kLeave, kLeave});
    }
}

// Every 60th play frame names the first extra player's extra hero for the results picture.
TEST_F(PostLevelScreens, TheResultsPictureGuestEverySixtiethPlayFrame) {
    struct Case {
        const char* name;
        std::vector<const char*> players;
        int mode;
        uint8_t hero;
        const char* guest;
    } cases[] = {
        {"player 3's extra hero", {"borrik", "vaxarath", "pellin"}, 3, 1, "vaxarath"},
        {"only game heroes", {"borrik", "ithvane"}, 3, 1, nullptr},
        {"a refused shop", {"corvath", "pellin"}, 3, 1, "pellin"},
        {"hero 4 is played", {"vaxarath"}, 3, 4, nullptr},
        {"not clone co-op", {"vaxarath"}, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        clone_players(c.players);
        set_coop_mode(c.mode);
        wr8(fixes::kHeroByte, c.hero);
        wr32(fixes::kGameApp, 6);
        // Results skins are 0 to 6; any other guest is Halvard's own (-1).
        const int skin = c.guest ? skin_by_name(c.guest) : -1;
        const int32_t named = skin >= 0 && skin <= 6 ? skin : -1;
        constexpr int32_t kUnset = 99;  // a value no call leaves
        s_endlvl_g = kUnset;
        for (int i = 0; i < 59; i++) tick();
        EXPECT_EQ(s_endlvl_g, kUnset);
        tick();
        EXPECT_EQ(s_endlvl_g, named);
        s_endlvl_g = kUnset;
        for (int i = 0; i < 59; i++) tick();
        EXPECT_EQ(s_endlvl_g, kUnset);
        tick();
        EXPECT_EQ(s_endlvl_g, named);
    }
}

}  // namespace
