// Player 1's versus pick, the play-as test skin, the name check and a skin's
// sound bank.
#include "mods/heroes/hero_pick.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/upgrade_names.h"
#include "mods/heroes/hero_names.h"
#include "mods/heroes/hero_records.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/menus/lang.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

// Turns names into game state: a versus pick becomes a hero number while hero 4's record, name and
// upgrade names are changed to fit. The pick tries the four playable heroes first and then the
// skin table, and leaves its outcome in s_guest for a guest dressed over hero 4 or in s_vsp1 for a
// skin built into the level. The other functions work on the same s_skins rows, and playas() can
// fill the custom one at run time.
constexpr uint32_t kLevelWord = 0x001BB2A4;  // the level being played (0 Mount Cinder, 1 Crowhill)
constexpr int kCaldrin = 16;
constexpr char kCustomPath[] = "\\Device\\CdRom0\\worlds\\%s";

// The custom row's model path, written by the play-as switch.
char s_custom_src[96];

// Folds case for ASCII letters only. A prefix does not match: "borri" against "borrik" stops where
// the terminator meets the k.
bool same_text(const char* a, const char* b) {
    for (;; a++, b++) {
        const char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) return false;
        if (!x) return true;
    }
}

// The playable hero a pick names: 0 Caldrin to 3 Halvard, -1 none.
int playable(const char* name) {
    static const char* const kHeroes[] = {"caldrin", "ithvane", "borrik", "halvard"};  // not per player
    if (!name) return -1;
    for (int h = 0; h < 4; h++)
        if (same_text(name, kHeroes[h])) return h;
    return -1;
}

// Hero 4 in his own body: record, name and upgrade names back.
void undress_hero4(const char* name) {
    s_guest = -1;
    rec_switch(-1);
    name_set(name);
    upn_set(-1);
}

bool no_p1_skin() { return mk_getenv("MK_VS_NOP1SKIN") != nullptr; }

// The UTF-16 text at `a` equals `text` with its terminator.
bool reads(uint32_t a, const char* text, size_t chars) {
    // Both ends are checked before the first read; for 7 characters the terminator sits at a + 14,
    // and a longer text fails there.
    if (!fixes::readable(a) || !fixes::readable(a + 2 * static_cast<uint32_t>(chars))) return false;
    for (size_t k = 0; k < chars; k++)
        if (rd16(a + 2 * static_cast<uint32_t>(k)) != static_cast<uint8_t>(text[k])) return false;
    return rd16(a + 2 * static_cast<uint32_t>(chars)) == 0;
}

}  // namespace

int mk_heroes_p1_pick(const char* name) {
    // Cleared first, so a skin from an earlier pick cannot outlive a pick that returns by another
    // path.
    s_vsp1 = -1;
    const int hero = playable(name);
    if (hero < 0) {
        const int skin = name ? skin_by_name(name) : -1;
        // Null, an unknown name and a row from kSkins on all fall back to hero 1, with hero 4 left
        // as he was.
        if (skin < 0 || skin >= kSkins) return 1;
        s_guest = skin;
        rec_switch(skin);
        name_set(s_skins[skin].title ? s_skins[skin].title : "");
        upn_set(skin);
        mk_dbg("[HEROES] Versus: player 1 is %s (hero 4's guest)\n", s_skins[skin].key);
        return 4;
    }
    // Ithvane on an ordinary level returns 2 further down without undressing hero 4, so the
    // upgrade names have to go back here.
    if (s_upn_n > 0 || mk_lang_on()) upn_set(-1);
    const int skin = kCaldrin + hero;
    const int32_t level = static_cast<int32_t>(rd32(kLevelWord));
    int result = 4;
    if (hero == 3) {
        undress_hero4("Halvard");
    } else {
        result = hero + 1;
        if (level == 0) {
            undress_hero4("Halvard");
            if (!no_p1_skin()) {
                s_vsp1 = skin;
                mk_dbg("[HEROES] Versus on Mount Cinder: player 1 is %s (hero 4, his skin built into the level)\n",
                       s_skins[skin].key);
                return 4;
            }
        }
        // Caldrin is hero 1 on every level but Mount Cinder, so he never reaches the Crowhill
        // case.
        if (hero == 0) return 1;
    }
    // Halvard comes through here too, as skin 16 + 3 = 19. Hero 4 keeps his own record and only
    // the shown name and s_vsp1 follow the pick.
    if (level == 1 && mk_heroes_on() && !no_p1_skin()) {
        s_guest = -1;
        rec_switch(-1);
        name_set(s_skins[skin].title);
        upn_set(-1);
        s_vsp1 = skin;
        mk_dbg("[HEROES] Versus on Crowhill: player 1 is %s (hero 4, his skin built into the level)\n",
               s_skins[skin].key);
        return 4;
    }
    return result;
}

int playas() {
    // -2 means not read yet; -1 is a cached answer as well.
    if (s_playas != -2) return s_playas;
    const char* v = mk_getenv("MK_PLAYAS");
    if (!v) return s_playas = -1;
    unsigned mesh = 0, anim = 0, tex = 0;
    char pack[32] = {};
    // All four fields must convert, otherwise the whole value is looked up as a skin key. The
    // width 31 leaves room for the terminator in pack[32].
    if (std::sscanf(v, "%x,%x,%x,%31s", &mesh, &anim, &tex, pack) == 4) {
        SkinRow& custom = s_skins[kCustomSkin];
        std::snprintf(s_custom_src, sizeof s_custom_src, kCustomPath, pack);
        custom.model_key = mesh;
        custom.anim_key = anim;
        custom.texture_key = tex;
        custom.path = s_custom_src;
        mk_dbg("[HEROES] testing: playing as %08X %08X %08X from %s\n", mesh, anim, tex, s_custom_src);
        return s_playas = kCustomSkin;
    }
    return s_playas = skin_by_name(v);
}

int name_is_ours(uint32_t address) {
    if (reads(address, "Halvard", 7)) return 1;
    if (reads(address, s_name_cur, std::strlen(s_name_cur))) return 1;
    if (mk_getenv("MK_NAMESTRICT")) return 0;
    for (int s = 0; s < kSkinRows; s++) {
        const char* title = s_skins[s].title;
        // The first three heroes' titles are passed over, so their own names in guest memory are
        // not claimed as ours.
        if (!title || (playable(title) >= 0 && playable(title) < 3)) continue;
        if (reads(address, title, std::min<size_t>(std::strlen(title), 7))) return 1;
    }
    return 0;
}

int mk_heroes_skin_bank(const char* key, char* buffer, size_t size) {
    const int skin = key ? skin_by_name(key) : -1;
    if (skin < 0 || !s_skins[skin].path) return 0;
    const char* slash = std::strrchr(s_skins[skin].path, '\\');
    if (!slash) return 0;
    const char* dot = std::strchr(slash + 1, '.');
    if (!dot) return 0;
    // A path ending in "\04HOLLI1.x" gives n = 8 and needs a buffer of 9 bytes; on failure the
    // buffer is left untouched.
    const size_t n = static_cast<size_t>(dot - (slash + 1));
    if (!buffer || n + 1 > size) return 0;
    std::memcpy(buffer, slash + 1, n);
    buffer[n] = 0;
    return 1;
}

void hero_pick_reset_for_tests() { s_custom_src[0] = 0; }
