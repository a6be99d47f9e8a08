// The heroes' progress with the extra heroes: which levels the select screen
// lets a place play, Halvard's own record in every save, and the select
// state back to Halvard after a load.
#include "mods/fixes/hook_progress.h"

#include <algorithm>
#include <cstring>

#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/hook_select.h"
#include "mods/fixes/upgrade_names.h"
#include "mods/heroes/hero_names.h"
#include "mods/heroes/hero_records.h"
#include "mods/heroes/heroes_switch.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

using fixes::kHeroByte;
using fixes::kScreenId;

uint32_t s_q14_he;
int s_rec_saving_owner = -1;

namespace {

constexpr uint32_t kFinalLevel = 11, kSecretLevel = 13;
// A hero's level bytes lie 15 apart from the next hero's, so a level of 15 or more would read into
// the following row.
constexpr uint32_t kLevels = 15, kHeroLimit = 16;
constexpr int kKeysLogged = 64;

struct ProgressLog {
    uint32_t keys[kKeysLogged];  // the level questions logged: level * 256 + hero, + 0x10000 when answered yes
    int keys_n;
    bool said;                   // the unlocked-from-the-start line was written
    uint32_t from;               // the current-hero caller between the phases
    uint32_t last_from, last_value;
    // Tells the first call from a repeat, since a zeroed last_from and last_value could match real
    // ones.
    bool logged;
};
ProgressLog s_log;

bool on(const char* name) { return mk_getenv(name) != nullptr; }

bool final_or_secret(uint32_t j) { return j == kFinalLevel || j == kSecretLevel; }
bool game_hero(uint32_t h) { return h >= 1 && h <= 3; }

// The highest of heroes 1 to 4's bytes for level j, so one hero's progress is enough. Callers
// check j against kLevels first.
uint32_t best_of_the_heroes(uint32_t j) {
    uint32_t best = 0;
    for (uint32_t h = 1; h <= 4; h++) best = std::max<uint32_t>(best, rd8(level_byte(h, j)));
    return best;
}

// The answer in place of the game's function: eax, and the return address
// popped (the caller removes the two arguments).
int answer(HookRegs& regs, uint32_t value) {
    regs.eax = value;
    regs.esp += 4;
    return 1;
}

}  // namespace

int current_hero_enter(HookRegs& regs) {
    // The return address is on the stack only before the call, so it is kept here for the log line
    // written after it.
    if (on("MK_HEROLOG")) s_log.from = rd32(regs.esp);
    return 0;
}

int current_hero_leave(HookRegs& regs) {
    if (!on("MK_HEROLOG")) return 0;
    // A line is written only when the caller or the value differs from the last one logged.
    if (s_log.logged && s_log.last_from == s_log.from && s_log.last_value == regs.eax) return 0;
    s_log.logged = true;
    s_log.last_from = s_log.from;
    s_log.last_value = regs.eax;
    mk_dbg("[HERO?] from %08X -> %u (byte %u, screen %u)\n", s_log.from, regs.eax,
           static_cast<unsigned>(rd8(kHeroByte)), rd32(kScreenId));
    return 0;
}

void set_hero_log(const HookRegs& regs, int phase) {
    if (phase == 0) mk_dbg("[HERO] set %u\n", rd32(regs.esp + 4));
}

int save_load_enter(HookRegs&) {
    if (!mk_heroes_on()) return 0;
    s_obsi_saving = s_obsi_pending = 0;
    return 0;
}

// An empty s_read_key leaves both stored names and Halvard's win count as they were; the select
// state is reset either way.
int save_load_leave(HookRegs&) {
    if (!mk_heroes_on()) return 0;
    if (on("MK_RELOCK"))
        for (uint32_t h = 1; h <= 4; h++) {
            wr8(level_byte(h, kFinalLevel), 0);
            wr8(level_byte(h, kSecretLevel), 0);
        }
    if (s_read_key[0]) {
        // The copy stops at kSaveKeyChars even without a terminator, so the target needs room for
        // one character more.
        size_t n = 0;
        while (n < kSaveKeyChars && s_read_key[n]) n++;
        std::memcpy(s_loaded_key, s_read_key, n);
        s_loaded_key[n] = 0;
        std::memcpy(s_save_key, s_loaded_key, n + 1);
        s_halvard_wins = wins_read(s_loaded_key);
        mk_dbg("[HEROES] save %s loaded: Halvard has finished the Tower of Obsidan %d time(s)\n", s_loaded_key,
               s_halvard_wins);
    }
    s_rec_owner = s_guest = s_cursor = -1;
    if (s_nname >= 0) name_set("Halvard");
    if (s_upn_n >= 0) upn_set(-1);
    return 0;
}

int save_store_enter(HookRegs&) {
    if (!mk_heroes_on()) return 0;
    if (s_obsi_pending) {
        s_obsi_pending = 0;
        s_obsi_saving = 1;
    }
    // The owner is noted before rec_switch(-1) puts Halvard's record in place for the save. With
    // owner 2, save_store_leave calls rec_switch(2) and then marks the job done with -2.
    if (s_rec_owner >= 0) {
        s_rec_saving_owner = s_rec_owner;
        rec_switch(-1);
    }
    return 0;
}

int save_store_leave(HookRegs&) {
    if (!mk_heroes_on()) return 0;
    if (s_rec_saving_owner >= 0) {
        rec_switch(s_rec_saving_owner);
        s_rec_saving_owner = -2;
    }
    return 0;
}

int level_byte_enter(HookRegs& regs) {
    if (!mk_heroes_on()) return 0;
    const uint32_t word = rd32(regs.esp + 4), j = word & 0xFF, h = rd32(regs.esp + 8);
    const bool test_unlock = (s_test_unlock & 1) != 0;
    if (test_unlock && final_or_secret(j) && game_hero(h)) return answer(regs, 1);
    // Only heroes 1 to 3 get this yes, and only while the cursor is on an extra place; hero 4 is
    // handled below.
    if (!test_unlock && s_heroes_mode == 3 && extras_complete() && s_cursor >= 4 && !on("MK_H3OLD") &&
        final_or_secret(j) && game_hero(h)) {
        if (!s_log.said) {
            s_log.said = true;
            mk_dbg("[SELECT] unlocked from the start: the final and secret missions count as finished for place %d\n",
                   s_cursor);
        }
        return answer(regs, 1);
    }
    // Reached only when neither forced yes applied, so those questions leave the last level and
    // hero unchanged.
    s_q14_lv = static_cast<int32_t>(j);
    s_q14_he = h;
    // Heroes from 5 up have no row among the four, so hero 7 on level 3 gets the best of bytes 3
    // of heroes 1 to 4. Halvard on his own place goes on to the next test.
    if ((h >= 5 || (h == 4 && extras_complete() && s_cursor >= 4)) && h < kHeroLimit && j < kLevels) {
        const uint32_t best = best_of_the_heroes(j);
        if (on("MK_GAMELOG") || on("MK_SELLOG"))
            mk_dbg("[SELECT] level %u for character %u: %u (as the heroes')\n", j, h, best);
        return answer(regs, best);
    }
    // Catches a guest still set while the cursor is on places 0 to 2, because move_cursor changes
    // s_guest only from place 3 up.
    if (s_guest >= 0 && h == 4 && word < kLevels) return answer(regs, best_of_the_heroes(j));
    return 0;
}

// After the call the return address is gone: the level word lies at esp,
// the hero at esp + 4.
int level_byte_leave(HookRegs& regs) {
    if (!mk_heroes_on()) return 0;
    const uint32_t j = rd32(regs.esp) & 0xFF, h = rd32(regs.esp + 4);
    const uint32_t yes = regs.eax & 0xFF;  // the function answers in al
    // Level 11 for hero 4 gives 2820 for no and 68356 for yes, so a changed answer is logged
    // again.
    const uint32_t key = j * 256 + (h & 0xFF) + (yes ? 0x10000u : 0u);
    if (std::count(s_log.keys, s_log.keys + s_log.keys_n, key) || s_log.keys_n >= kKeysLogged) return 0;
    s_log.keys[s_log.keys_n++] = key;
    mk_dbg("[SELECT] may character %u play level %u: %u (guest %d, place %d)\n", h, j, yes, s_guest, s_cursor);
    return 0;
}

// s_cursor and s_guest are not touched here; clearing s_fe_extra alone makes extras_complete()
// false.
void hook_progress_reset() {
    s_log = {};
    s_q14_he = 0;
    s_rec_saving_owner = -1;
    s_loaded_key[0] = s_save_key[0] = 0;
    // The extra heroes' settings and select state these hooks read.
    s_test_unlock = s_heroes_mode = 0;
    s_read_key[0] = 0;
    s_rec_owner = s_nname = -1;
    s_fe_extra = 0;
}
