// The co-op post-level screens. After a level the game shows its stats
// screen (9) and its upgrade shop (10) for the one hero played; in clone
// co-op every extra player whose character differs from player 1's gets his
// own stats screen and shop visit in turn, with his own hero record in the
// game's progress block while they run, and player 1's record is put back
// for the save at the end. The sequence rewrites the screens' next-screen
// words, swaps records in and out of the co-op slots and opens and closes
// the extra heroes' shop.
#include <cstring>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_upgrades.h"
#include "mods/fixes/fix_text.h"
#include "mods/fixes/game_progress.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/screen_tick.h"
#include "mods/heroes/guest_pictures.h"
#include "mods/heroes/hero_records.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/net/net_state.h"
#include "mods/net/save_handoff.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

fixes::PostLevel fixes::g_post_level;

namespace {

using fixes::g_post_level;

constexpr uint32_t kResultsSetUp = 0x00071970;  // the stats screen's results set-up (ecx the screen)
constexpr int kPlayersAfterFirst = 3;

// Player n's (2 to 4) character name, from his co-op slot n - 2.
const char* character_name(int n) {
    const char* name = nullptr;
    coop_slot_peek(n - 2, &mk_coop_p2_char_now, &name, sizeof name);
    return name;
}

bool online_second_machine() { return mk_net_on() && mk_net_me() != 0; }

// Player i has screens of his own.
bool own(int i) {
    const fixes::PostLevel& s = g_post_level;
    return s.hbx[i] != 0 && (s.hbx[i] != s.hb1 || s.hsk[i] != nullptr);
}

// The next player after c with screens of his own, 0 when none.
int next_after(int c) {
    for (int i = c + 1; i <= kPlayersAfterFirst; i++)
        if (own(i)) return i;
    return 0;
}

void close_shop() {
    if (!g_post_level.hon) return;
    mk_heroes_shop_end();
    g_post_level.hon = 0;
}

void begin_shop(const char* skin) {
    if (skin) g_post_level.hon = mk_heroes_shop_begin(skin);
}

// Player cx+1's record goes into the game's hero record hbx[cx] (in) or
// back into his record image (out), his slot live while it is copied.
void copy_record(bool in) {
    const fixes::PostLevel& s = g_post_level;
    const int live = coop_slot_cur;
    coop_slot_set(s.cx - 1);
    const uint32_t record = fixes::hero_record(s.hbx[s.cx]);
    unsigned char* image = coop_s2 + 0x400;
    if (in) {
        vavodo_copy_in(record, image, fixes::kHeroRecordBytes);
    } else {
        vavodo_copy_out(image, record, fixes::kHeroRecordBytes);
        int32_t experience, level;
        std::memcpy(&experience, image + fixes::kRecExperience, 4);
        std::memcpy(&level, image + fixes::kRecLevel, 4);
        mk_dbg("[COOPPOST] player %d's upgrades done (experience %d, level %d)\n", s.cx + 1, experience, level);
    }
    coop_slot_set(live);
}

// The stats screen runs again for player cx+1: his shop skin, his results
// picture, his record and hero byte.
void stats_for_current() {
    fixes::PostLevel& s = g_post_level;
    begin_shop(s.hsk[s.cx]);
    if (s.hbx[s.cx] == 4) mk_heroes_endlvl_show(s.hsk[s.cx]);
    copy_record(true);
    wr8(fixes::kHeroByte, static_cast<uint8_t>(s.hbx[s.cx]));
    wr32(fixes::kStatsNext, 9);
    s.p2set = 0;
}

// Player 1 has finished his stats: where the sequence starts.
bool stats_done(uint32_t screen) { return screen == fixes::kScreenStats && rd32(fixes::kStatsNext) == 10; }

// Phase 0: whose screens each player gets, recalculated until the sequence
// starts. The other machine online goes on to wait for the host's next
// mission only once the level is over and player 1's stats are done: in
// play player 2's character may still be unnamed or a copy of player 1's,
// and a level is no time to leave.
void assign_heroes(uint32_t screen) {
    fixes::PostLevel& s = g_post_level;
    s.hbx[0] = rd8(fixes::kHeroByte);
    s.hsk[0] = nullptr;
    const int players = mk_coop_nplayers();
    for (int i = 1; i <= kPlayersAfterFirst; i++) {
        s.hsk[i] = nullptr;
        s.hbx[i] = 0;
        if (i > players - 1) continue;
        const char* name = character_name(i + 1);
        if (name) {
            const int retail = mk_heroes_retail_byte(name);
            if (retail == 0) {
                if (mk_heroes_shop_skin_ok(name)) {
                    bool taken = false;
                    for (int j = 1; j < i; j++)
                        taken = taken || (s.hsk[j] && fixes::same_ignoring_case(s.hsk[j], name));
                    if (!taken) {
                        s.hbx[i] = 4;
                        s.hsk[i] = name;
                    }
                }
            } else {
                bool taken = false;
                for (int j = 0; j < i; j++) taken = taken || (!s.hsk[j] && s.hbx[j] == static_cast<uint32_t>(retail));
                if (!taken) s.hbx[i] = static_cast<uint32_t>(retail);
            }
        }
        if (!s.lg[i]) {
            s.lg[i] = 1;
            mk_dbg("[COOPPOST] player %d: character '%s', his screens as hero %d%s\n", i + 1, name ? name : "?",
                   static_cast<int>(s.hbx[i]), s.hsk[i] ? " (an extra hero)" : "");
        }
    }
    if (!mk_net_on()) return;
    if (mk_net_me() == 0) {
        s.hbx[1] = s.hbx[2] = s.hbx[3] = 0;
        return;
    }
    s.hbx[2] = s.hbx[3] = 0;
    if (stats_done(screen) && (s.hbx[1] == 0 || (s.hbx[1] == s.hbx[0] && !s.hsk[1]))) {
        mk_dbg("[COOPPOST] online: no screens of player 2's own (a copy of player 1's hero): to the Online menu\n");
        mk_net_post_wait();
    }
}

// Phase 0 on the stats screen once player 1 has finished his stats.
void start(uint32_t screen) {
    fixes::PostLevel& s = g_post_level;
    if (!stats_done(screen)) return;
    s.hb1 = rd8(fixes::kHeroByte);
    const int first = next_after(0);
    if (!first) return;
    s.cx = first;
    if (!mk_getenv("MK_COOP_NOPOSTKEEP") && s.hb1 >= 1 && s.hb1 <= 4) coop_post_keep(1, static_cast<int>(s.hb1));
    close_shop();
    stats_for_current();
    s.ph = 1;
    mk_dbg("[COOPPOST] player 1's stats done: player %d's (hero %d)\n", s.cx + 1, static_cast<int>(s.hbx[s.cx]));
}

// Phase 1: an extra player's stats screen is set up, then runs to its end.
void extra_stats() {
    fixes::PostLevel& s = g_post_level;
    if (rd32(fixes::kStatsNext) != 9 && !s.p2set) {
        s.p2set = 1;
        if (vavodo_lookup(kResultsSetUp))
            mk_gcall_at(kResultsSetUp, fixes::kHostCallSite, fixes::kStatsScreen, 0, nullptr);
        mk_dbg("[COOPPOST] player %d's stats screen set up for hero %d\n", s.cx + 1, static_cast<int>(s.hbx[s.cx]));
    }
    if (!s.p2set || rd32(fixes::kStatsNext) != 10) return;
    coop_post_keep(s.cx + 1, static_cast<int>(s.hbx[s.cx]));
    close_shop();
    if (const int n = next_after(s.cx)) {
        s.cx = n;
        stats_for_current();
        mk_dbg("[COOPPOST] next: player %d's stats (hero %d)\n", s.cx + 1, static_cast<int>(s.hbx[s.cx]));
    } else if (online_second_machine() && s.hbx[1] != 0) {
        wr32(fixes::kShopNext, 0);
        s.cx = 1;
        begin_shop(s.hsk[1]);
        wr8(fixes::kHeroByte, static_cast<uint8_t>(s.hbx[1]));
        s.ph = 3;
        s.p2shoplog = 0;
        coop_post_keep(-2, static_cast<int>(s.hbx[1]));
        mk_dbg("[COOPPOST] online: player 2's upgrades (hero %d)\n", static_cast<int>(s.hbx[1]));
    } else {
        wr8(fixes::kHeroByte, static_cast<uint8_t>(s.hb1));
        s.ph = 2;
        s.cx = 0;
        mk_dbg("[COOPPOST] the extra players' stats done: player 1's upgrades\n");
        coop_post_keep(-1, static_cast<int>(s.hb1));
        if (mk_getenv("MK_COOP_TESTSTALE")) {
            wr32(fixes::kShopNext, 7);
            mk_dbg("[COOPPOST] test: the shop's +4 left at 7, as after a save\n");
        } else {
            wr32(fixes::kShopNext, 0);
        }
    }
}

// Phases 2 and 3 once the shop has been seen: a shop ends, the next begins.
void shops() {
    fixes::PostLevel& s = g_post_level;
    const int phase = s.ph;
    const int n = next_after(s.cx);
    const uint32_t s4 = rd32(fixes::kShopNext), st = rd32(fixes::kShopState);
    const bool rerun = n != 0 && st == 4;
    if (rerun) {
        wr32(fixes::kShopState, 0);
        wr32(fixes::kShopNext, 10);
        wr32(fixes::kShopStep, 3);
        wrf(fixes::kShopScale, 1.0f);
    }
    const bool ended = phase == 3 && (rerun || s4 == 7 || s4 == 1);
    if (ended) {
        copy_record(false);
        close_shop();
    }
    if (n != 0 && ((phase == 2 && (rerun || s4 == 7)) || ended)) {
        wr32(fixes::kShopNext, 10);
        s.cx = n;
        close_shop();
        begin_shop(s.hsk[s.cx]);
        wr8(fixes::kHeroByte, static_cast<uint8_t>(s.hbx[s.cx]));
        s.ph = 3;
        s.p2shoplog = 0;
        coop_post_keep(-(s.cx + 1), static_cast<int>(s.hbx[s.cx]));
        mk_dbg("[COOPPOST] next: player %d's upgrades (hero %d)\n", s.cx + 1, static_cast<int>(s.hbx[s.cx]));
    } else if (n == 0 && ended) {
        if (online_second_machine()) {
            if (s.cx == 1 && s.hbx[1] >= 1 && s.hbx[1] <= 4 && !s.hsk[1])
                mk_net_p2_upg_send(static_cast<int>(s.hbx[1]), fixes::hero_record(s.hbx[1]),
                                   fixes::hero_upgrades(s.hbx[1]));
            mk_net_post_wait();
        }
        wr8(fixes::kHeroByte, static_cast<uint8_t>(s.hb1));
        s.ph = 4;
        mk_dbg("[COOPPOST] every player's upgrades done: player 1's hero back for the save\n");
    }
}

// Phase 3 before the extra player's shop has been seen open.
void shop_open() {
    fixes::PostLevel& s = g_post_level;
    const uint32_t next = rd32(fixes::kShopNext);
    if (next != 0 && !(next == 10 && rd32(fixes::kShopStep) == 1)) return;
    wr32(fixes::kShopNext, 0);
    s.p2shoplog = 1;
    mk_dbg("[COOPPOST] player %d's shop open: audio fade flag [43BD21] %u\n", s.cx + 1, rd8(fixes::kFadeFlag));
}

}  // namespace

bool fixes::clone_coop() {
    return coop_mode() == 3;
}

// Leaving to a front-end screen or to play ends any sequence; in play, every
// 60th frame names the extra hero whose picture the results screen shows.
void fixes::post_level_reset_on_leave(uint32_t screen) {
    PostLevel& s = g_post_level;
    if (screen != kScreenFrontEnd && screen != kScreenMenu && screen != kScreenPlay) return;
    s.cx = s.p1shopseen = s.p2shoplog = s.p2set = s.ph = 0;
    close_shop();
    if (screen != kScreenPlay || ++s.lt < 60) return;
    s.lt = 0;
    const char* guest = nullptr;
    if (clone_coop() && coop_p2 >= 0x10000) {
        const int last = mk_coop_nplayers() < 4 ? mk_coop_nplayers() : 4;
        for (int n = 2; n <= last && !guest; n++) {
            const char* name = character_name(n);
            if (name && mk_heroes_retail_byte(name) == 0 && mk_heroes_shop_skin_ok(name)) guest = name;
        }
    }
    mk_heroes_endlvl_guest(rd8(kHeroByte) == 4 ? nullptr : guest);
}

void fixes::post_level_sequence(uint32_t screen) {
    PostLevel& s = g_post_level;
    if (s.ph == 0) {
        assign_heroes(screen);
        start(screen);
    }
    if (s.ph == 1 && screen == kScreenStats) extra_stats();
    if (screen == kScreenShop && ((s.ph == 2 && s.p1shopseen) || (s.ph == 3 && s.p2shoplog))) shops();
    if (screen == kScreenShop && s.ph == 3 && !s.p2shoplog) shop_open();
}
