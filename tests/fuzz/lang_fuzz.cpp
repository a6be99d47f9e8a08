// Fuzz target of the language packs' readers. The first byte picks the pack
// file (lang_seeds.h) that the rest of the input becomes, beside a valid
// small pack; the pack is loaded and a fixed set of lookups runs. Every
// answer stays within the capacity it was given and ends in its zero, and
// every glyph's payload lies inside glyphs.bin and glyphs4.bin's inflated
// data (each byte is read, so a payload past it is found by the address
// sanitizer). The ".BFF"
// choice makes the input the game's menu package and has the redirect chain
// translate it with the small pack: the builder writes only inside its
// buffer, and a copy, when made, has its directory inside it and every chunk
// before the directory. The achievements' choice makes the input
// "achievements.txt": read, every row's flag a 0 or 1, a change written and
// read again to the same flags, counters and sets. The font choice makes
// the input guest memory holding the game's font 3 (its first two words the
// guest words naming the record and the texture holder, the rest planted in
// the contiguous window) and has the co-op select make its Ready picture:
// the picture keeps to its 640 x 40 slot, every pixel of it read, its
// colours never above the line's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kernel/path_mapping.h"
#include "lang_seeds.h"
#include "guest_fuzz.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/menus/achievements.h"
#include "mods/menus/coop_select.h"
#include "mods/menus/pointer_overlay.h"
#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A UTF-16 answer of at most cap - 1 units and its zero, after a canary.
void check_units(int n, const uint16_t* out, int cap) {
    check(n >= 0 && n < cap);
    check(out[n] == 0);
    check(out[cap] == 0xBEEF);
}

volatile uint32_t g_sink;  // the payload bytes read

// Reads every payload byte of the loaded sizes: glyphs.bin's parts have
// 8-bit sizes after a 5-byte head, glyphs4.bin's 16-bit ones after 9 bytes.
uint32_t payload_sum(const glyph_size* slots, int n, bool upscaled) {
    check(n >= 0 && n <= kLangSizes);
    uint32_t sum = 0;
    for (int s = 0; s < n; s++) {
        const glyph_size& gs = slots[s];
        check(gs.count == gs.recs.size());
        for (const glyph_rec& g : gs.recs) {
            if (g.kind == 0) {
                for (uint64_t i = 0; i < uint64_t(gs.height) * g.width; i++) sum += g.data[i];
            } else if (g.kind == 1 || upscaled) {
                const uint8_t* p = g.data;
                for (uint32_t i = 0; i < g.parts; i++) {
                    const uint32_t w = upscaled ? uint32_t(p[5] | p[6] << 8) : p[3];
                    const uint32_t h = upscaled ? uint32_t(p[7] | p[8] << 8) : p[4];
                    const uint64_t bytes = (upscaled ? 9u : 5u) + uint64_t(w) * h;
                    for (uint64_t j = 0; j < bytes; j++) sum += p[j];
                    p += bytes;
                }
            }
        }
    }
    return sum;
}

uint32_t u32_at(const std::string& b, uint64_t at) {
    const auto* p = reinterpret_cast<const uint8_t*>(b.data() + at);
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The input as the game's menu package, translated by the chain.
void bff(const std::filesystem::path& home, const uint8_t* data, size_t size) {
    static const bool ready = [&home] {
        std::filesystem::create_directories(home / "game" / "ui");
        xbox_path_init((home / "game").string().c_str(), (home / "save").string().c_str());
        return true;
    }();
    (void)ready;
    std::filesystem::remove_all(home / "lang_cache");
    write(home / "game" / "ui" / "mainmenu.bff", std::string(reinterpret_cast<const char*>(data), size));
    const char* copy = redirect_all("\\Device\\CdRom0\\ui\\mainmenu.bff");
    if (!copy) return;
    std::ifstream in(copy, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    check(b.size() > 15 && b[0] == 9);
    const uint64_t d = u32_at(b, 4);
    check(d + 4 <= b.size());
    const uint64_t n = u32_at(b, d);
    check(d + 4 + 12 * n <= b.size());
    for (uint64_t i = 0; i < n; i++) check(u32_at(b, d + 8 + 12 * i) < d);
}

// The input as the achievements' file: what is read is written back whole
// and reads again the same.
void achievements(const std::filesystem::path& home, const uint8_t* data, size_t size) {
    write(home / "achievements.txt", std::string(reinterpret_cast<const char*>(data), size));
    achievements_reset_for_tests();
    check(a_n() == kAchRows);
    uint8_t got[kAchRows];
    for (int i = 0; i < kAchRows; i++) {
        got[i] = static_cast<uint8_t>(a_got(i));
        check(got[i] <= 1);
        check(mk_ach_has(kAchTable[i].id) == got[i]);
    }
    const int32_t kicks = ach_count("vs_kicks");
    const int imp = set_add("imp", "00halv1");
    check(imp >= 0 && imp <= kAchMembers);
    // One change, so the file is written whole.
    const int32_t before = ach_count("fz_count");
    int32_t after = before;
    const bool counted = ach_count_add("fz_count", 1, &after);
    check(!counted || after == (before == INT32_MAX ? before : before + 1));
    achievements_reset_for_tests();
    check(a_n() == kAchRows);
    for (int i = 0; i < kAchRows; i++) check(a_got(i) == got[i]);
    check(ach_count("vs_kicks") == kicks);
    check(set_add("imp", "00halv1") == imp);
    check(ach_count("fz_count") == after);
}

// The input as the game's font 3 in guest memory: the Ready picture made
// from it stays in its slot and within the line's colours.
void ready_font(const uint8_t* data, size_t size) {
    if (size < 8) return;
    vavodo_fuzz::FuzzGuest guest;
    vavodo_test::KnownGuestLayout layout;
    uint32_t words[2];
    std::memcpy(words, data, sizeof words);
    wr32(0x003A7AD0, words[0]);
    wr32(0x003A7AD4, words[1]);
    const size_t image = std::min<size_t>(size - 8, 0x40000);
    vavodo_copy_in(vavodo_fuzz::kLangFontAt, data + 8, static_cast<uint32_t>(image));
    coop_select_reset_for_tests();
    if (!coop_ready_picture()) return;
    const int w = s_rd_w.load(), h = s_rd_h.load();
    check(w >= 3 && w <= kReadyMaxW && h >= 2 && h <= kReadyMaxH);
    uint32_t sum = 0;
    for (int i = 0; i < w * h; i++) {
        const uint32_t p = s_rd_px[i];
        check(((p >> 16) & 0xFF) <= 240 && ((p >> 8) & 0xFF) <= 210 && (p & 0xFF) <= 159);
        sum += p;
    }
    g_sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const std::filesystem::path home = std::filesystem::absolute("lang_fuzz.home");
    const std::filesystem::path pack = home / "lang" / "fz";
    std::filesystem::remove_all(pack);
    std::filesystem::create_directories(pack);
    static const char* const kNames[vavodo_fuzz::kLangFiles] = {"game.txt", "text.txt", "info.txt", "glyphs.bin",
                                                                "glyphs4.bin"};
    const int file = data[0] % vavodo_fuzz::kLangInputs;
    std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", home.string().c_str());
    mk_setenv("MK_LANG", "fz");
    mk_env_reset_for_tests();
    if (file == vavodo_fuzz::kLangReadyFont) {
        ready_font(data + 1, size - 1);
        return 0;
    }
    if (file == vavodo_fuzz::kLangAch) {
        achievements(home, data + 1, size - 1);
        return 0;
    }
    if (file == vavodo_fuzz::kLangBff) {
        write(pack / "game.txt", vavodo_fuzz::lang_bff_game_txt());
        write(pack / "glyphs.bin", vavodo_test::GlyphsBin(1).size(12, 1).bitmap(0xE000, 5, 2, std::string(24, 'x')).bytes);
        lang_reset_for_tests();
        bff(home, data + 1, size - 1);
        return 0;
    }
    if (file != vavodo_fuzz::kLangGame) write(pack / "game.txt", "P:Yes\tJa\nP:{1} of {2}\t{2} von {1}\n");
    if (file != vavodo_fuzz::kLangText) write(pack / "text.txt", "L:Back\tZurueck\nP:Quit\tEnde\n");
    write(pack / kNames[file], std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    lang_reset_for_tests();

    mk_lang_on();
    mk_lang_rtl();
    mk_lang_face();
    check(mk_tr(nullptr) == nullptr);
    for (const char* text : {"Yes", "Back", "Quit", "Nothing", "1 of 2", "Hero {1}"}) {
        check(mk_tr(text) != nullptr);
        check(mk_trL(text) != nullptr);
        for (int cap : {1, 3, 64}) {
            uint16_t out[65];
            out[cap] = 0xBEEF;
            check_units(mk_tr16(text, out, cap), out, cap);
            out[cap] = 0xBEEF;
            check_units(mk_tr16n(text, out, cap), out, cap);
            out[cap] = 0xBEEF;
            check_units(mk_tr16s(text, "argument", out, cap), out, cap);
        }
    }
    const uint16_t yes[] = {'Y', 'e', 's'};
    const uint16_t* found = nullptr;
    const int n = mk_lang_game16(yes, 3, &found);
    check(n == -1 || (found && found[n] == 0));
    const int k = mk_lang_key16(0x0123ABCD, &found);
    check(k == -1 || (found && found[k] == 0));

    lang_glyphs4_load();
    g_sink = payload_sum(s_slot, s_nslot, false) + payload_sum(s_slot4, s_nslot4, true);
    return 0;
}
