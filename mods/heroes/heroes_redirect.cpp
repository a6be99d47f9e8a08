// The file-open redirect's dispatch: every path is reported to the
// achievements and may start the call trace; a save write while every hero
// is unlocked for testing gets a name that is no file; then, past the gate,
// the prologue rule and the hand-over to the part that serves the kind of
// path (save, menu file, sound, upgrade pictures, level packs).
#include "mods/heroes/heroes_redirect.h"

#include <cstdio>
#include <cstring>

#include "kernel/path_mapping.h"
#include "mods/fixes/call_trace.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/hero_records.h"
#include "mods/heroes/hero_names.h"
#include "mods/heroes/hero_pick.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/level_packs.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/upgrade_pictures.h"
#include "mods/heroes/voice_banks.h"
#include "mods/heroes/menu_saves.h"
#include "mods/menus/achievement_triggers.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"

int32_t redirect_saved = -2;

namespace {

constexpr size_t kBaseChars = 127;
constexpr int32_t kNothingAside = -2;

// The game's folders are named in either case ("worlds\", "WORLDS\").
bool in_folder(const char* path, const char* lower_tail, const char* upper_tail) {
    return std::strstr(path, lower_tail) || std::strstr(path, upper_tail);
}
bool in_worlds(const char* path) { return in_folder(path, "orlds\\", "ORLDS\\"); }

// The prologue: hero 4 is Halvard himself, with his own record and names.
void put_guest_aside() {
    if (redirect_saved != kNothingAside) return;
    redirect_saved = s_guest;
    s_guest = -1;
    if (redirect_saved < 0) return;
    rec_switch(-1);
    name_set("Halvard");
    upn_set(-1);
    mk_dbg("[HEROES] the prologue: Halvard himself\n");
}

// Any later level or the main menu: the guest put aside comes back, unless
// one was chosen meanwhile.
void bring_guest_back() {
    if (redirect_saved == kNothingAside) return;
    const int saved = redirect_saved;
    redirect_saved = kNothingAside;
    if (s_guest >= 0 || saved < 0) return;
    s_guest = saved;
    rec_switch(saved);
    const char* title = s_skins[saved].title;
    name_set(title ? title : "");
    upn_set(saved);
}

}  // namespace

const char* heroes_redirect(const char* path) {
    if (!path) return nullptr;
    mk_ach_file(path);
    // The switch (and with it the testing unlock) is read before the guard
    // asks it, whichever file comes first.
    const bool on = mk_heroes_on();
    if (s_test_unlock == 1 && xbox_file_open_write && std::strstr(path, "39360010"))
        return "::MK_TEST_MODE_SAVE_DISABLED::";
    mk_calltrace_start(path);

    const char* slash = std::strrchr(path, '\\');
    char base[kBaseChars + 1];
    std::snprintf(base, sizeof base, "%s", slash ? slash + 1 : path);

    const bool worlds = in_worlds(path);
    if (!on && playas() < 0 && !worlds) return nullptr;

    if (worlds) {
        const bool prologue = nocase_begins(base, "00HALV1."), crowhill = nocase_begins(base, "01CROW1.");
        if (!prologue && !crowhill) s_vsp1 = -1;
        if (prologue && !mk_vs_on()) put_guest_aside();
        else bring_guest_back();
    } else if (redirect_saved != kNothingAside &&
               (nocase_equal(base, "mainmenu.BFF") || nocase_equal(base, "startup.BFF"))) {
        bring_guest_back();
    }

    if (nocase_equal(base, "game.xsv")) {
        save_file_watch(path, base);
        return nullptr;
    }
    if (on && ends_with(path, "\\mainmenu.bff")) return menu_file_redirect(path, base);
    if (on && in_folder(path, "ound\\", "OUND\\") && !mk_getenv("MK_NOVOICE"))
        return ends_with(base, ".tbl") ? shot_tbl(path, base) : voice_bank(path, base);
    if (on && (nocase_equal(base, "upgbigi.BFF") || nocase_equal(base, "upgradei.BFF") || nocase_equal(base, "endlvl.BFF")))
        return upg_redirect(path, base);
    if (worlds) return level_pack_redirect(path, base);
    return nullptr;
}

void heroes_redirect_reset_for_tests() { redirect_saved = kNothingAside; }
