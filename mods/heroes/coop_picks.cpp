// Co-op hero picks for level packs.
#include "mods/heroes/coop_picks.h"

#include <cstring>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_picks.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/heroes_switch.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

constexpr int kTroll = 9, kTroll2 = 14;
// The playable heroes a copy becomes instead, in this order.
constexpr const char* kSubstitutes[] = {"ithvane", "borrik", "caldrin", "halvard"};

bool on(const char* name) { return mk_getenv(name) != nullptr; }

// The situation of one level open: player 1's hero and the level guest.
struct Level {
    int hero;   // the hero byte, 1 to 4
    int guest;  // lvg(), -1 none
    // Hero 4 played by an extra hero: nobody gets a substitute then.
    bool guested() const { return hero == 4 && guest >= 0; }
};

// A playable hero whose hero number is player 1's.
bool player1s_hero(int skin, const Level& at) {
    return skin >= kFirstRetailRow && skin < kFirstRetailRow + kRetailHeroes &&
           s_retail_hero[skin - kFirstRetailRow] == at.hero;
}
// A pick that only repeats player 1's hero (the copy rules).
bool repeats_player1(int skin, const Level& at) {
    return (player1s_hero(skin, at) && !at.guested()) || (at.guested() && skin == at.guest);
}

// The first substitute that exists, is not player 1's hero and is none of
// the skins in `taken` (negative entries take nothing); null when none.
const char* substitute(const Level& at, int taken0, int taken1, int* skin) {
    for (const char* key : kSubstitutes) {
        const int k = skin_by_name(key);
        if (k < 0 || player1s_hero(k, at) || k == taken0 || k == taken1) continue;
        *skin = k;
        return key;
    }
    return nullptr;
}

void player2(const char* basename, const Level& at) {
    const char* p = mk_coop_p2_char(basename);
    int k = p ? skin_by_name(p) : -1;
    bool own = false;
    if (p && k >= 0) {
        if (player1s_hero(k, at) && !at.guested()) {
            mk_dbg("[HEROES] co-op: %s is player 1's own hero: a copy\n", p);
        } else {
            if (k == kTroll && at.hero == 4 && at.guest == kTroll && !on("MK_NOTROLL2")) {
                k = kTroll2;
                mk_dbg("[HEROES] co-op: both players the cave troll: player 2 the other troll (Thicketmere's)\n");
            }
            if (at.guested() && k == at.guest) mk_dbg("[HEROES] co-op: %s is player 1's own (hero 4): a copy\n", p);
            else own = true;
        }
    }
    if (own) {
        s_coop_skin = 1;
        s_playas = k;
        mk_coop_skin_n[0] = 0;
        mk_dbg("[HEROES] co-op: player 2 in %s is %s%s\n", basename, p, "");
        return;
    }
    k = -1;
    if (mk_coop_active() && mk_coop_nplayers() >= 3 && !on("MK_COOP_P2COPY") && !at.guested()) {
        int skin = -1;
        if (const char* key = substitute(at, -1, -1, &skin)) {
            p = mk_coop_p2_char_set(key);
            mk_dbg("[HEROES] co-op: player 2 would be player 1's copy: %s of his own\n", key);
            k = skin;
        }
    }
    s_coop_skin = k >= 0 ? 1 : 0;
    s_playas = k;
    mk_coop_skin_n[0] = 0;
    if (p)
        mk_dbg("[HEROES] co-op: player 2 in %s is %s%s\n", basename, p,
               k == -1 ? " (no such skin: a copy of player 1's hero)" : "");
}

// Player n + 2 (n 1 or 2).
void player34(int n, const char* basename, const Level& at) {
    const char* p = mk_coop_px_char(n, basename);
    if (!p) {
        s_px_skin[n - 1] = -1;
        return;
    }
    int k = skin_by_name(p);
    if (k == -1 || repeats_player1(k, at)) {
        k = -1;
        int skin = -1;
        const char* key = nullptr;
        if (!on("MK_COOP_PXCOPY") && !at.guested())
            key = substitute(at, s_playas, n == 2 ? s_px_skin[0] : -1, &skin);
        if (key) {
            mk_coop_px_char_set(n, key);
            mk_dbg("[HEROES] co-op: player %d would be player 1's copy: %s of his own\n", n + 2, key);
            p = key;
            k = skin;
        }
    }
    // Players 3 and 4 only get skins of their own when player 2 has one.
    if (s_playas < 0) k = -1;
    s_px_skin[n - 1] = k;
    mk_dbg("[HEROES] co-op: player %d in %s is %s%s\n", n + 2, basename, p,
           k == -1 ? " (a copy of player 1's hero)" : "");
}

}  // namespace

void coop_picks(const char* basename) {
    const Level at{rd8(fixes::kHeroByte), lvg()};
    player2(basename, at);
    std::memset(s_slot_pairs, 0, sizeof s_slot_pairs);
    std::memset(s_slot_pair_n, 0, sizeof s_slot_pair_n);
    s_slot_at = 0;
    player34(1, basename, at);
    player34(2, basename, at);
}
