// The extra heroes' switch, paths, skin lookups and start-up.
#include "mods/heroes/heroes_switch.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mods/fixes/hero_state.h"
#include "mods/fixes/watch_thread.h"
#include "mods/heroes/figure_render.h"
#include "mods/heroes/anim_pools.h"
#include "mods/heroes/upgrade_pictures.h"
#include "mods/heroes/heroes_redirect.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/menus/lang.h"
#include "mods/menus/redirect_chain.h"
#include "platform/profile.h"
#include "platform/program_image.h"
#include "platform/settings_files.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"
#include "runtime/settings.h"

// Decides whether the extra heroes are on and ties them into the game's file opening. The first
// mk_heroes_on gets the settings file from paths(), reads the value, lets MK_HEROES replace it and
// keeps the answer in s_on, so a later edit of the file is not noticed. The same call sets
// s_test_unlock, which is why the online and save questions go through it first. mk_heroes_init
// fills the bone map and installs the redirect before it acts on the test switches, some of which
// change rows of s_skins.
int s_on = -1, s_heroes_mode, s_test_unlock;  // not per player
char s_dir[kDirChars];                        // not per player
char s_ini[kDirChars + 32];                   // not per player
uint8_t s_idmap[256];                         // not per player
xbox_path_redirect_fn mk_heroes_redirect;     // not per player

const uint8_t s_retail_hero[kRetailHeroes] = {1, 2, 3, 4};
const char* const s_retail_key[kRetailHeroes] = {"caldrin", "ithvane", "borrik", "halvard"};
const char* const s_retail_title[kRetailHeroes] = {"Caldrin", "Ithvane", "Borrik", "Halvard"};

namespace {

// The order the animation builder's pools are kept in (rows 0 to 15).
constexpr const char* kPoolOrder[kSkins] = {
    "tavrin", "mervald", "pellin", "grosk", "seradel", "vaxarath", "grak", "corvath",
    "grakcap", "troll", "elvenwarrior", "nightwarden", "orc", "brannoc", "troll2", "sylvar",
};

constexpr const char* kWatchSwitches[] = {"MK_ANIMWATCH", "MK_WOBJWATCH", "MK_POSLOG",     "MK_WOBJSHOW",
                                          "MK_HPFIND",    "MK_HPFREEZE",  "MK_ANIMCYCLE", "MK_CYCSLOTS"};

// The PPM header in write_figure spells these two numbers out again, so they must change together.
constexpr int kFigWidth = 128, kFigHeight = 256;

// The hooks as the start-up found them, put back by the reset for tests.
struct InstalledHooks {
    bool done;
    xbox_path_redirect_fn heroes, path;
};
InstalledHooks s_installed;  // not per player

// Folds only A to Z; other bytes must match exactly. A key that is merely the start of the other
// fails, as its closing zero meets a letter.
bool same_without_case(const char* a, const char* b) {
    for (;; a++, b++) {
        const unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        const unsigned char lx = x >= 'A' && x <= 'Z' ? x + 32 : x, ly = y >= 'A' && y <= 'Z' ? y + 32 : y;
        if (lx != ly) return false;
        if (!x) return true;
    }
}

// The figure of `skin` as a binary PPM "heroes/<name>" beside the program
// (the folder made when there is a figure); false when there is no figure
// or the file cannot be written.
bool write_figure(int skin, const std::string& name) {
    // The pixels belong to this function once returned and are freed below, after the copy into
    // `bytes`.
    uint32_t* pixels = figure_render(skin);
    if (!pixels) return false;
    std::string bytes = "P6 128 256 255\n";
    bytes.reserve(bytes.size() + 3 * kFigWidth * kFigHeight);
    // Each 0xAARRGGBB pixel gives three bytes, red, green, blue; the alpha is dropped because PPM
    // has none.
    for (int i = 0; i < kFigWidth * kFigHeight; i++) {
        bytes.push_back(static_cast<char>(pixels[i] >> 16 & 0xFF));
        bytes.push_back(static_cast<char>(pixels[i] >> 8 & 0xFF));
        bytes.push_back(static_cast<char>(pixels[i] & 0xFF));
    }
    std::free(pixels);
    paths();
    const std::string folder = std::string(s_dir) + "/heroes";
    plat_make_folder(folder.c_str());
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!f) return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failing close counts as failure, since
    // buffered bytes may be written only then.
    return std::fclose(f) == 0 && whole;
}

void figure_dump() {
    for (int k = 0; k < 7; k++) write_figure(k, std::string("fig_") + s_skins[k].key + ".ppm");
}

// MK_FIGSCAN: a comma-separated list of slot numbers, each rendered for the
// seven select skins with MK_FIGSLOT set to it.
void figure_scan(const char* list) {
    for (const char* p = list; *p;) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        // No number starts here, so one character is skipped: "3,x5" renders slot 3, passes over
        // the comma and the x, then renders slot 5.
        if (end == p) {
            p++;
            continue;
        }
        const std::string slot = std::to_string(n);
        for (int k = 0; k < 7; k++) {
            mk_setenv("MK_FIGSLOT", slot.c_str());
            write_figure(k, std::string("figscan_") + s_skins[k].key + "_" + slot + ".ppm");
        }
        p = end;
    }
    // Otherwise the last slot of the list would stay set for later renders.
    mk_setenv("MK_FIGSLOT", "");
}

void order_check() {
    for (int k = 0; k < kSkins; k++) {
        const char* row = s_skins[k].key ? s_skins[k].key : "";
        const char* pool = s_pools[k].key ? s_pools[k].key : "";
        // A wrong s_skins key is reported first; the s_pools key is compared only when the row's
        // own key is right. A mismatch is only logged and the start-up goes on.
        const char* found = std::strcmp(row, kPoolOrder[k]) != 0 ? row : pool;
        if (std::strcmp(found, kPoolOrder[k]) != 0)
            mk_dbg("[HEROES] *** s_pools[%d] is not %s's: the tables are out of order ***\n", k, found);
    }
}

void install_redirect() {
    // Recorded on the first run only: a second start-up would otherwise save this module's own
    // hooks as the ones to put back.
    if (!s_installed.done)
        s_installed = {true, vavodo_hook_get(mk_heroes_redirect), vavodo_hook_get(xbox_path_redirect)};
    vavodo_hook_set(mk_heroes_redirect, &heroes_redirect);
    // The redirect chain asks this word first.
    vavodo_hook_set(redirect_all_first, &mk_heroes_redirect);
    // A path hook that is already set stays; the chain is installed only into an empty word.
    if (!vavodo_hook_get(xbox_path_redirect)) vavodo_hook_set(xbox_path_redirect, &redirect_all);
}

void upgrade_selftest() {
    static const char* const kFiles[3][2] = {{"\\Device\\CdRom0\\UI\\upgbigi.BFF", "upgbigi.BFF"},
                                             {"\\Device\\CdRom0\\UI\\endlvl.BFF", "endlvl.BFF"},
                                             {"\\Device\\CdRom0\\UI\\upgradei.BFF", "upgradei.BFF"}};
    // upg_redirect is not handed a skin, so each one is put into s_guest for its three calls and
    // the real guest is restored afterwards.
    const int guest = s_guest;
    for (int g = 0; g < 7; g++) {
        s_guest = g;
        for (const auto& file : kFiles) upg_redirect(file[0], file[1]);
    }
    s_guest = guest;
}

}  // namespace

void paths() {
    // A filled s_dir means both paths are ready; while it is empty, each call tries again.
    if (s_dir[0]) return;
    const char* dir = mk_exe_dir();
    if (dir && dir[0]) {
        std::snprintf(s_dir, sizeof s_dir, "%s", dir);
    } else {
        char module[kDirChars] = {};
        if (plat_program_path(module, sizeof module)) {
            // Cuts the program's file name off at the last backslash, or at the last slash when
            // there is no backslash: "C:\games\run.exe" leaves "C:\games".
            char* cut = std::strrchr(module, '\\');
            if (!cut) cut = std::strrchr(module, '/');
            if (cut) *cut = 0;
            std::snprintf(s_dir, sizeof s_dir, "%s", module);
        }
    }
    std::snprintf(s_ini, sizeof s_ini, "%s/marrowgate_vavodo.ini", s_dir);
}

int mk_heroes_on() {
    if (s_on >= 0) return s_on;
    paths();
    int value = mk_settings_int(s_ini, "Mods", "extra_heroes", 0, INT_MIN, INT_MAX,
                                "a whole number: 0 off, 1, 2 or 3 on");
    // Text that is not a number reads as 0 and so switches the heroes off, whatever the file says.
    if (const char* v = mk_getenv("MK_HEROES")) value = static_cast<int>(std::strtol(v, nullptr, 10));
    // MK_HEROES_UNLOCK sets this even when the value is 0, so callers must test the switch as well
    // as the unlock.
    if (value == 2 || mk_getenv("MK_HEROES_UNLOCK")) s_test_unlock = 1;
    s_heroes_mode = value;
    // Every value but 0 is on: 3 gives mode 3 and s_on 1, without the unlock that 2 brings.
    s_on = value != 0 ? 1 : 0;
    mk_dbg("[HEROES] extra heroes %s\n", s_on ? "on" : "off");
    return s_on;
}

int mk_heroes_online_ready() { return mk_heroes_on() && s_test_unlock ? 1 : 0; }

void mk_heroes_online_set_ini() {
    paths();
    // Asks the file and not s_heroes_mode, because MK_HEROES may have replaced the value in this
    // run.
    if (plat_profile_get_int("Mods", "extra_heroes", 0, s_ini) == 2) return;
    plat_profile_write("Mods", "extra_heroes", "2", s_ini);
    mk_dbg("[HEROES] online: the Extra heroes mod set to on, unlocked for testing (%s)\n", s_ini);
}

int mk_heroes_save_blocked() { return mk_heroes_on() && s_test_unlock ? 1 : 0; }

int skin_by_name(const char* key) {
    if (!key) return -1;
    for (int k = 0; k < kSkinRows; k++)
        if (s_skins[k].key && same_without_case(s_skins[k].key, key)) return k;
    return -1;
}

const char* mk_heroes_guest_name(int index) {
    return index >= 0 && index < kSkins && s_skins[index].key ? s_skins[index].key : "";
}

int mk_heroes_retail_byte(const char* key) {
    const int k = skin_by_name(key);
    // Row 18 gives s_retail_hero[2], hero byte 3. An unknown key comes as -1, fails the lower
    // bound and answers 0.
    return k >= kFirstRetailRow && k < kFirstRetailRow + kRetailHeroes ? s_retail_hero[k - kFirstRetailRow] : 0;
}

void mk_heroes_init() {
    // Must be filled before level packs are built: level_pack_redirect serves the game's own file
    // until entry 255 holds 255.
    for (int i = 0; i < 256; i++) s_idmap[i] = static_cast<uint8_t>(i);
    order_check();
    install_redirect();
    mk_lang_init();
    for (const char* name : kWatchSwitches)
        if (mk_getenv(name)) {
            mk_watch_start();
            break;
        }
    // An unknown name gives -1, which means no guest.
    if (const char* v = mk_getenv("MK_GUEST")) s_guest = skin_by_name(v);
    if (const char* v = mk_getenv("MK_VS_P1SKIN")) s_vsp1 = skin_by_name(v);
    // The figures are rendered before the swaps below, so they show the rows with their own
    // textures and models.
    if (mk_getenv("MK_FIGDUMP")) figure_dump();
    if (const char* v = mk_getenv("MK_FIGSCAN")) figure_scan(v);
    if (mk_getenv("MK_GTEX")) s_skins[1].texture_key = s_skins[0].texture_key;
    if (const char* v = mk_getenv("MK_SWAPMESH")) {
        if (std::strtol(v, nullptr, 10) == 2) {
            s_skins[0].texture_key = s_skins[1].texture_key;
        } else {
            // The bone map and its length describe the model, so the three move together; row 1
            // keeps its own values.
            s_skins[0].model_key = s_skins[1].model_key;
            s_skins[0].retarget = s_skins[1].retarget;
            s_skins[0].bone_count = s_skins[1].bone_count;
        }
    }
    if (mk_getenv("MK_UPG_SELFTEST")) upgrade_selftest();
}

void heroes_switch_reset_for_tests() {
    s_on = -1;
    s_heroes_mode = s_test_unlock = 0;
    // Empty paths make the next paths() work them out again.
    s_dir[0] = s_ini[0] = 0;
    // With entry 255 back at 0, level packs stay unbuilt until the next start-up.
    std::memset(s_idmap, 0, sizeof s_idmap);
    if (s_installed.done) {
        vavodo_hook_set(mk_heroes_redirect, s_installed.heroes);
        vavodo_hook_set(xbox_path_redirect, s_installed.path);
    }
    s_installed = {};
}
