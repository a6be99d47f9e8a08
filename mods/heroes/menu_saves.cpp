// The menu file rebuilt with the extra heroes' figures, and the save watch
// that commits Halvard's wins to the unlock file.
#include "mods/heroes/menu_saves.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/path_mapping.h"
#include "mods/fixes/hero_hooks.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/pack_builder.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/select_places.h"
#include "mods/heroes/skin_weapons.h"
#include "platform/settings_files.h"
#include "platform/system.h"
#include "runtime/env.h"

char s_read_key[kSaveKeyChars + 1];                                   // not per player
char s_loaded_key[kSaveKeyChars + 1], s_save_key[kSaveKeyChars + 1];  // not per player
int s_fe_native;                                                       // not per player
int32_t s_xsv_opens;                                                  // not per player

namespace {

// --- the menu file -------------------------------------------------------------

constexpr int kMenuRows = 7;  // skins 0 to 6 stand in the select room
constexpr unsigned kMenuGeneration = 152;
constexpr int32_t kFrontModel = 1050, kFrontTexture = 1150, kFrontAnims = 1100;
constexpr int32_t kFrontWeapon = 1200, kFrontWeaponTexture = 1250;
constexpr int kMenuDirChars = 31;

bool on(const char* name) { return mk_getenv(name) != nullptr; }

// Figures first, row by row (model, texture and, unless remapped, the
// animation set composed for the row), then the rows' sword-hand weapons.
int menu_sources(build_src* list) {
    const bool remap = on("MK_REMAP"), plain = on("MK_MENU_PLAIN");
    int n = 0;
    for (int r = 0; r < kMenuRows; r++) {
        const SkinRow& row = s_skins[r];
        const uint32_t figure = static_cast<uint32_t>(0x21 + r) << 24;
        build_src model{row.path, row.model_key, kFrontModel, figure, s_idmap, 256, 0, 0, 0};
        if (remap) {
            model.bone_map = static_cast<const uint8_t*>(row.retarget);
            model.bone_map_len = row.retarget ? static_cast<int32_t>(row.bone_count) : 0;
        }
        list[n++] = model;
        list[n++] = {row.path, row.texture_key, kFrontTexture, figure, nullptr, 0, 0, 0, 0};
        if (!remap) list[n++] = {row.path, row.anim_key, kFrontAnims, figure, nullptr, 0, plain ? 0 : r + 1, 0, 0};
    }
    const char* mask_text = mk_getenv("MK_MENUWMASK");
    const unsigned long long mask = mask_text ? static_cast<unsigned long long>(std::strtoll(mask_text, nullptr, 10)) : 0;
    for (int r = 0; r < kMenuRows; r++) {
        if (mask_text && !((mask >> r) & 1u)) continue;
        const char* file = nullptr;
        uint32_t key = 0, extra = 0;
        if (!skin_weapon(r, 1, &file, &key, &extra) || key == kPlainWeapon || on("MK_NOMENUWEAPON")) continue;
        const uint32_t hand = static_cast<uint32_t>('1' + r);
        const int32_t tint = s_skins[r].tint_w2 && !on("MK_NOTINT") ? 1 : 0;
        list[n++] = {file, key, kFrontWeapon, hand, nullptr, 0, 0, 0, 0};
        list[n++] = {file, extra, kFrontWeaponTexture, hand, nullptr, 0, 0, 0, tint};
    }
    return n;
}

// "menu152" and its variants; false when the name would not fit. The mask
// goes in as the number it was read as, so no text of the switch reaches the
// path.
bool menu_dir(char* out, size_t size) {
    const char* kind = on("MK_REMAP") ? "menur" : on("MK_MENU_PLAIN") ? "menup" : "menu";
    const char* mask_text = mk_getenv("MK_MENUWMASK");
    char mask[24] = "";
    if (mask_text) std::snprintf(mask, sizeof mask, "%lld", std::strtoll(mask_text, nullptr, 10));
    const int n = std::snprintf(out, size, "%s%u%s%s", kind, kMenuGeneration, mask_text ? "m" : "", mask);
    return n > 0 && n <= kMenuDirChars && static_cast<size_t>(n) < size;
}

// --- the save watch and the unlock file ----------------------------------------

constexpr const char* kSaveFolder = "39360010\\";
constexpr int kUnlocksPathChars = 699, kNewPathChars = 799;
constexpr int kCopyLineChars = 256;
constexpr int kWordChars = 31;

void set_key(char* key, const char* name) { std::snprintf(key, kSaveKeyChars + 1, "%s", name); }

bool name_ok(const char* name) {
    const size_t n = std::strlen(name);
    if (n < 1 || n > static_cast<size_t>(kSaveNameChars)) return false;
    for (size_t i = 0; i < n; i++) {
        const char c = name[i];
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                        c == '-';
        if (!ok) return false;
    }
    return true;
}

// The line's first blank-separated word, at most 31 characters of it.
void first_word(const char* line, char* word) {
    while (*line == ' ' || *line == '\t' || *line == '\r' || *line == '\n' || *line == '\v' || *line == '\f') line++;
    int n = 0;
    while (n < kWordChars && line[n] && line[n] != ' ' && line[n] != '\t' && line[n] != '\r' && line[n] != '\n' &&
           line[n] != '\v' && line[n] != '\f') {
        word[n] = line[n];
        n++;
    }
    word[n] = 0;
}

// Every line of the old file but the save's own and the newest one, each
// ended; false on a line longer than the buffer or any read or write error.
bool copy_other_lines(std::FILE* from, std::FILE* to, const char* name) {
    char line[kCopyLineChars];
    while (std::fgets(line, sizeof line, from)) {
        const size_t n = std::strlen(line);
        const bool ended = n > 0 && line[n - 1] == '\n';
        if (!ended) {
            // A full buffer: the line fits when its end (or the file's) is next.
            const int next = std::fgetc(from);
            if (next != '\n' && (next != EOF || std::ferror(from))) return false;
        }
        char word[kWordChars + 1];
        first_word(line, word);
        if (!std::strcmp(word, name) || !std::strcmp(word, "@newest")) continue;
        if (std::fputs(line, to) < 0) return false;
        if (!ended && std::fputc('\n', to) == EOF) return false;
    }
    return !std::ferror(from);
}

}  // namespace

const char* menu_file_redirect(const char* path, const char*) {
    if (!path) return nullptr;
    build_src list[kBuildMaxSources];
    const int n = menu_sources(list);
    char dir[kMenuDirChars + 1];
    if (!menu_dir(dir, sizeof dir)) return nullptr;
    s_compose_menu = 1;
    const char* built = cached(dir, path, "mainmenu.BFF", list, n);
    s_compose_menu = 0;
    s_fe_native = on("MK_REMAP") ? 0 : 1;
    return built;
}

const char* save_file_watch(const char* path, const char*) {
    const char* folder = path ? std::strstr(path, kSaveFolder) : nullptr;
    if (!folder) return nullptr;
    const char* from = folder + std::strlen(kSaveFolder);
    size_t length = std::strcspn(from, "\\");
    if (length > static_cast<size_t>(kSaveNameChars)) length = kSaveNameChars;
    char name[kSaveNameChars + 1];
    std::memcpy(name, from, length);
    name[length] = 0;
    s_xsv_opens++;
    if (!xbox_file_open_write) {
        set_key(s_read_key, name);
        return nullptr;
    }
    int wins = halvard_wins();
    if (s_obsi_saving == 1) {
        s_obsi_saving = 0;
        if (wins < INT_MAX) wins++;
        mk_dbg("[HEROES] Halvard has finished the Tower of Obsidan: %d time(s)\n", wins);
    }
    s_halvard_wins = wins;
    if (!unlocks_commit(name, wins))
        mk_dbg("[HEROES] WARNING: unlocks for save %s could not be committed; previous file preserved\n", name);
    set_key(s_save_key, name);
    set_key(s_loaded_key, name);
    mk_dbg("[HEROES] save %s: Halvard has %d finish(es) in memory\n", name, wins);
    return nullptr;
}

int unlocks_commit(const char* name, int wins) {
    if (!name || !name_ok(name) || wins < 0) return 0;
    paths();
    char path[kUnlocksPathChars + 1], fresh[kNewPathChars + 1];
    const int n = std::snprintf(path, sizeof path, "%s/heroes/unlocks.txt", s_dir);
    if (n < 0 || n > kUnlocksPathChars) return 0;
    const int m = std::snprintf(fresh, sizeof fresh, "%s.new", path);
    if (m < 0 || m > kNewPathChars) return 0;
    mkdirs(path);

    errno = 0;
    std::FILE* old = plat_fopen_read(path);
    if (!old && errno != ENOENT) return 0;
    std::FILE* out = std::fopen(fresh, "wb");
    if (!out) {
        if (old) std::fclose(old);
        return 0;
    }
    bool ok = true;
    if (old) {
        ok = copy_other_lines(old, out, name);
        ok = std::fclose(old) == 0 && ok;
    }
    ok = ok && std::fprintf(out, "%s %d\n@newest %s\n", name, wins, name) > 0;
    ok = std::fflush(out) == 0 && ok;
    ok = !std::ferror(out) && ok;
    ok = std::fclose(out) == 0 && ok;
    ok = ok && plat_file_rename_replace(fresh, path);
    if (!ok) plat_file_delete(fresh);
    return ok ? 1 : 0;
}

void menu_saves_reset_for_tests() {
    s_read_key[0] = s_loaded_key[0] = s_save_key[0] = 0;
    s_xsv_opens = 0;
    s_fe_native = 0;
}
