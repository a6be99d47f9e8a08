// Fuzz target of the extra heroes' readers of sound files, the unlock file,
// front-end pictures and script images. The first byte picks the reader
// (hero_bank_seeds.h), the second gives its choices (for the sound files:
// bits 0 to 3 the hero-4 skin (those with a shot family get the shot
// sounds)), the rest is the input, written as the file the reader opens (the
// picture lookups read it from a buffer of exactly its size); what a reader
// writes is checked: a rebuilt hero bank is a usable bank whose every wave
// lies inside it, the interface bank's voice records lie inside its file, a
// rebuilt table is the game's with its two entries more, a committed count
// reads back as the newest save's, a picture found lies inside its file, a
// script image lies inside its slot's block. Files are written only under
// the target's program and game folders.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "guest_fuzz.h"
#include "hero_bank_seeds.h"
#include "kernel/path_mapping.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/coop/coop_slots.h"
#include "mods/heroes/guest_pictures.h"
#include "mods/heroes/hero_script.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/level_packs.h"
#include "mods/heroes/menu_saves.h"
#include "mods/heroes/select_places.h"
#include "mods/heroes/sound_banks.h"
#include "mods/heroes/upgrade_pictures.h"
#include "mods/heroes/voice_banks.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

const size_t kMaxInput = 4u << 20;
const char* const kBank = "\\Device\\CdRom0\\sound\\WB_04HOLLI1.xwb";
const char* const kTable = "\\Device\\CdRom0\\sound\\04HOLLI1.tbl";
const char* const kInterface = "\\Device\\CdRom0\\sound\\WB_INTRFACE.xwb";

void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "[FUZZ] %s\n", what);
        abort();
    }
}

uint32_t u32_at(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The program folder (heroes/ goes there) and the game folder the kernel's
// path translation maps.
const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        const std::filesystem::path d = std::filesystem::temp_directory_path() / "hero_bank_fuzz";
        std::filesystem::create_directories(d / "game" / "sound");
        std::filesystem::create_directories(d / "game" / "UI");
        std::filesystem::create_directories(d / "game" / "worlds");
        std::filesystem::create_directories(d / "heroes");
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", d.string().c_str());
        xbox_path_init((d / "game").string().c_str(), (d / "save").string().c_str());
        return d;
    }();
    return dir;
}

void write_path(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
void write_file(const char* name, const uint8_t* data, size_t size) {
    write_path(folder() / "game" / "sound" / name, data, size);
}
void write_file(const char* name, const vavodo_test::Bytes& b) { write_file(name, b.data(), b.size()); }
std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The voices are cut from the input itself: a voice row without a bank of
// its own reads the bank being rebuilt (and the select voices the interface
// bank), through the real voice maker and encoder.
void fresh_state(uint8_t choices) {
    hero_state_reset();
    sound_banks_reset_for_tests();
    // Every request a fresh one: the repeat rule would skip the build.
    voice_banks_reset_for_tests();
    wr8(fixes::kHeroByte, 4);
    s_guest = choices & 15;
}

// A usable bank whose every wave lies inside its data area.
void check_hero_bank(const char* out) {
    const std::string s = read_file(out);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s.data());
    check(s.size() >= 81 && std::memcmp(b, "WBND", 4) == 0 && u32_at(b + 4) == 1, "a rebuilt bank without its header");
    const uint64_t waves = u32_at(b + 12), data = 80 + 20 * waves;
    check(waves >= 1 && waves <= 500 && data <= s.size(), "a rebuilt bank's waves past it");
    for (uint64_t i = 0; i < waves; i++) {
        const uint64_t offset = u32_at(b + 80 + 20 * i + 4), length = u32_at(b + 80 + 20 * i + 8);
        check(data + offset + length <= s.size(), "a rebuilt bank's wave past its end");
    }
}

void hero_bank(const uint8_t* bank, size_t bank_size, const uint8_t* table, size_t table_size, uint8_t choices) {
    fresh_state(choices);
    write_file("WB_04HOLLI1.xwb", bank, bank_size);
    write_file("04HOLLI1.tbl", table, table_size);
    if (const char* out = voice_bank(kBank, "WB_04HOLLI1.xwb")) check_hero_bank(out);
}

void interface_bank(const uint8_t* bank, size_t size, uint8_t choices) {
    fresh_state(choices);
    write_file("WB_INTRFACE.xwb", bank, size);
    const char* out = voice_bank(kInterface, "WB_INTRFACE.xwb");
    if (!out) return;
    const std::string s = read_file(out);
    check(s.size() >= size && s.size() >= 100, "the interface bank written shorter than the game's");
    const uint64_t data = 80 + 20 * static_cast<uint64_t>(u32_at(reinterpret_cast<const uint8_t*>(s.data()) + 12));
    for (int r = 0; r < kSelectVoices; r++)
        for (const SelectVoice& v : {s_selv[r], s_conf[r]})
            check(!v.length || data + v.offset + v.length <= s.size(), "a select voice past the interface bank");
}

void shot_table(const uint8_t* table, size_t size, uint8_t choices) {
    fresh_state((choices & 0xF0) | 2);  // Pellin: a skin with a shot family
    write_file("WB_04HOLLI1.xwb", vavodo_fuzz::hero_seed_bank());
    write_file("04HOLLI1.tbl", table, size);
    const char* out = shot_tbl(kTable, "04HOLLI1.tbl");
    if (!out) return;
    const std::string s = read_file(out);
    check(s.size() == size + 16, "a rebuilt table not 16 bytes longer");
    const uint8_t* t = reinterpret_cast<const uint8_t*>(s.data());
    check(u32_at(t + 4) == 14 && u32_at(t + 8 + 8 * 12) == 32257 && u32_at(t + 8 + 8 * 13) == 32258,
          "a rebuilt table without its shots' entries");
}

// Every byte handed out is read once into it.
uint32_t g_sink;

// The unlock file: Halvard's wins of the newest save, one save's count, and
// a commit of another save's, which then reads back as the newest.
void unlocks(const uint8_t* text, size_t size, uint8_t choices) {
    hero_state_reset();
    write_path(folder() / "heroes" / "unlocks.txt", text, size);
    s_halvard_wins = -1;
    check(halvard_wins() >= 0, "a negative count of Halvard's wins");
    check(wins_read("slot1") >= 0 && wins_read("") == 0, "a negative count of a save");
    char name[16];
    std::snprintf(name, sizeof name, "save%u", choices);
    if (!unlocks_commit(name, choices)) return;
    s_halvard_wins = -1;
    check(wins_read(name) == choices, "a committed count not read back");
    check(halvard_wins() == choices, "the committed save not the newest");
}

// A front-end file: where its picture lies, the portraits of a still and a
// face, the results picture and the co-op page background from it.
void pictures(const uint8_t* file, size_t size, uint8_t choices) {
    hero_state_reset();
    for (int results : {0, 1}) {
        const int64_t at = upg_picture_at(file, size, results);
        check(at < 0 || static_cast<uint64_t>(at) + 65664 <= size, "a picture past its file");
    }
    std::vector<uint32_t> portrait(kPortraitWidth * kPortraitHeight);
    upg_still_portrait(file, size, choices % kUpgSkins, portrait.data());
    upg_face_portrait(file, size, choices % kUpgSkins, portrait.data());
    for (uint32_t p : portrait) g_sink += p;
    write_path(folder() / "game" / "UI" / "endlvl.BFF", file, size);
    write_path(folder() / "game" / "UI" / "stills3.BFF", file, size);
    std::vector<uint8_t> picture(kEndlvlPictureBytes);
    if (endlvl_pic(-1, picture.data()))
        for (uint8_t b : picture) g_sink += b;
    std::vector<uint32_t> background(kMenuBgWidth * kMenuBgHeight);
    if (mk_coop_menu_bg_pixels(background.data()))
        for (uint32_t p : background) g_sink += p;
}

// A level's variants: the script image of a hero copied into the block of
// a co-op slot, which holds it whole.
void script(const uint8_t* pack, size_t size, uint8_t choices) {
    hero_state_reset();
    hero_script_reset_for_tests();
    for (const char* ext : {".bfa", ".bfl", ".bfg"})
        write_path(folder() / "game" / "worlds" / (std::string("LEVEL") + ext), pack, size);
    std::snprintf(s_level_xp, sizeof s_level_xp, "\\Device\\CdRom0\\worlds\\LEVEL.BFI");
    static const char* const kKeys[] = {"caldrin", "ithvane", "borrik", "halvard"};
    const int saved = coop_slot_cur;
    coop_slot_cur = choices % 4 - 1;
    const int slot = coop_slot_cur >= 0 ? coop_slot_cur : 0;
    uint32_t length = 0;
    const uint32_t at = mk_heroes_hero_script(kKeys[(choices >> 2) % 4], &length);
    coop_slot_cur = saved;
    s_level_xp[0] = 0;
    if (!at) {
        check(length == 0, "a script length without its block");
        return;
    }
    check(at == hero_script_mem[slot] && length <= hero_script_cap[slot], "a script image past its block");
    for (uint32_t i = 0; i < length; i++) g_sink += rd8(at + i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    folder();
    vavodo_fuzz::FuzzGuest guest;
    vavodo_fuzz::InputReader input(data, size);
    const uint8_t reader = input.byte() % vavodo_fuzz::kHeroBankReaders;
    const uint8_t choices = input.byte();
    const std::string rest = input.rest(kMaxInput);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(rest.data());
    switch (reader) {
    case vavodo_fuzz::kBankHero: {
        const vavodo_test::Bytes table = vavodo_fuzz::hero_seed_table();
        hero_bank(in, rest.size(), table.data(), table.size(), choices);
        break;
    }
    case vavodo_fuzz::kBankHeroTable: {
        const vavodo_test::Bytes bank = vavodo_fuzz::hero_seed_bank();
        hero_bank(bank.data(), bank.size(), in, rest.size(), choices);
        break;
    }
    case vavodo_fuzz::kBankInterface:
        interface_bank(in, rest.size(), choices);
        break;
    case vavodo_fuzz::kBankShotTable:
        shot_table(in, rest.size(), choices);
        break;
    case vavodo_fuzz::kBankUnlocks:
        unlocks(in, rest.size(), choices);
        break;
    case vavodo_fuzz::kBankPictures: {
        // Exactly the input's bytes, so a read past them is found.
        std::vector<uint8_t> exact(in, in + rest.size());
        pictures(exact.data(), exact.size(), choices);
        break;
    }
    case vavodo_fuzz::kBankScript:
        script(in, rest.size(), choices);
        break;
    default:
        break;
    }
    return 0;
}
