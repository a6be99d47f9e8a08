// The fixture of the language tests: a program folder in a temporary folder
// (the one mk_exe_dir answers, where marrowgate_vavodo.ini, lang/ and
// lang_cache/ live), pack files written from lines and bytes, and every
// static of the language files, the switches a test set and the hooks the
// start-up installs back to their start around each test. Builders of
// glyphs.bin and glyphs4.bin.
#pragma once
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "kernel/path_mapping.h"
#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"
#include "support/child_folder.h"
#include "support/log_lines.h"
#include "support/test_files.h"
#include "window/overlay_canvas.h"

namespace vavodo_test {

// Little-endian fields appended to a byte string.
inline void put_u8(std::string& s, uint32_t v) { s += char(v & 0xFF); }
inline void put_u16(std::string& s, uint32_t v) { put_u8(s, v), put_u8(s, v >> 8); }
inline void put_u32(std::string& s, uint32_t v) { put_u16(s, v), put_u16(s, v >> 16); }

// UTF-8 of UTF-16 units (below U+D800), as pack files hold texts.
inline std::string utf8_of(const std::u16string& units) {
    std::string out;
    for (const char16_t c : units) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// One part of a composed glyph: operation, offsets, size and w x h coverage
// bytes (the 8-bit fields of glyphs.bin, the 16-bit ones of glyphs4.bin).
struct GlyphPart {
    uint8_t op;
    int dx, dy;
    uint32_t w, h;
    std::string coverage;
};

// glyphs.bin: "MKG1", the number of sizes, then each size's head and its
// records as the calls append them (the counts are the caller's, so a test
// may claim more than it writes).
class GlyphsBin {
public:
    explicit GlyphsBin(uint32_t sizes) {
        bytes = "MKG1";
        put_u32(bytes, sizes);
    }
    GlyphsBin& size(uint32_t height, uint32_t count) {
        put_u32(bytes, height), put_u32(bytes, count);
        return *this;
    }
    // Kind 0: advance, width W, then height x W coverage bytes.
    GlyphsBin& bitmap(uint16_t code, int16_t advance, uint16_t width, const std::string& coverage) {
        head(code, 0), put_u16(bytes, uint16_t(advance)), put_u16(bytes, width);
        bytes += coverage;
        return *this;
    }
    // Kind 1: the base character and its parts.
    GlyphsBin& composed(uint16_t code, uint16_t base, const std::vector<GlyphPart>& parts) {
        head(code, 1), put_u16(bytes, base), put_u8(bytes, uint32_t(parts.size()));
        for (const GlyphPart& p : parts) {
            put_u8(bytes, p.op), put_u8(bytes, uint32_t(p.dx)), put_u8(bytes, uint32_t(p.dy));
            put_u8(bytes, p.w), put_u8(bytes, p.h);
            bytes += p.coverage;
        }
        return *this;
    }
    // Kind 2: a new advance for a character the game's font has.
    GlyphsBin& advance(uint16_t code, int16_t advance) {
        head(code, 2), put_u16(bytes, uint16_t(advance));
        return *this;
    }
    // Any other kind: the 4-byte head alone.
    GlyphsBin& other(uint16_t code, uint8_t kind) {
        head(code, kind);
        return *this;
    }
    std::string bytes;

private:
    void head(uint16_t code, uint8_t kind) { put_u16(bytes, code), put_u8(bytes, kind), put_u8(bytes, 0); }
};

// The inflated data of glyphs4.bin: the number of sizes, then each size's
// head and records (kind 0 with a reserved byte and a 16-bit width, composed
// glyphs with 16-bit part fields).
class Glyphs4Data {
public:
    explicit Glyphs4Data(uint32_t sizes) { put_u32(bytes, sizes); }
    Glyphs4Data& size(uint32_t height, uint32_t count) {
        put_u32(bytes, height), put_u32(bytes, count);
        return *this;
    }
    Glyphs4Data& bitmap(uint16_t code, uint16_t width, const std::string& coverage) {
        put_u16(bytes, code), put_u8(bytes, 0), put_u8(bytes, 0), put_u16(bytes, width);
        bytes += coverage;
        return *this;
    }
    Glyphs4Data& composed(uint16_t code, uint8_t kind, const std::vector<GlyphPart>& parts) {
        put_u16(bytes, code), put_u8(bytes, kind), put_u8(bytes, uint32_t(parts.size()));
        for (const GlyphPart& p : parts) {
            put_u8(bytes, p.op), put_u16(bytes, uint32_t(p.dx)), put_u16(bytes, uint32_t(p.dy));
            put_u16(bytes, p.w), put_u16(bytes, p.h);
            bytes += p.coverage;
        }
        return *this;
    }
    std::string bytes;
};

// glyphs4.bin: "MKG4", the scale, an unread word and `inflated` deflated
// by LodePNG's zlib.
inline std::string glyphs4_bin(uint32_t scale, const std::string& inflated) {
    std::string out = "MKG4";
    put_u32(out, scale), put_u32(out, 0);
    std::vector<unsigned char> z;
    lodepng::compress(z, reinterpret_cast<const unsigned char*>(inflated.data()), inflated.size());
    out.append(z.begin(), z.end());
    return out;
}

// A language pack planted for the tests of other areas, while it lives:
// MK_LANG names it and the next lookup loads it. It goes into `program`
// (a fixture's own program folder, the one mk_exe_dir answers) or, with
// none, into a temporary folder that mk_exe_dir answers meanwhile. Its
// game.txt always holds one row, so that the pack is in use.
class PlantedPack {
public:
    explicit PlantedPack(const std::string& code = "xx", std::filesystem::path program = {}) {
        std::snprintf(saved_exe_dir_, sizeof saved_exe_dir_, "%s", g_exe_dir);
        if (program.empty()) {
            own_ = std::make_unique<TempDir>("lang_planted");
            program = own_->path();
            std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", program.string().c_str());
        }
        program_ = program;
        use(code);
    }
    ~PlantedPack() {
        lang_reset_for_tests();
        mk_setenv("MK_LANG", nullptr);
        mk_env_reset_for_tests();
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", saved_exe_dir_);
    }
    PlantedPack(const PlantedPack&) = delete;
    PlantedPack& operator=(const PlantedPack&) = delete;

    // Another language code (its own folder); the tables start empty again.
    void use(const std::string& code) {
        code_ = code;
        std::filesystem::create_directories(folder());
        mk_setenv("MK_LANG", code.c_str());
        mk_env_reset_for_tests();
        game({}), text({});
    }
    // The rows of game.txt and text.txt ("key\ttext"); loaded again on the next lookup.
    void game(const std::vector<std::string>& rows) { write("game.txt", "P:\x01planted\tplanted", rows); }
    void text(const std::vector<std::string>& rows) { write("text.txt", "", rows); }
    std::filesystem::path folder() const { return program_ / "lang" / code_; }

private:
    void write(const char* name, const std::string& first, const std::vector<std::string>& rows) {
        std::string all = first.empty() ? "" : first + "\n";
        for (const std::string& r : rows) all += r + "\n";
        write_all(folder() / name, all);
        lang_reset_for_tests();
    }
    std::unique_ptr<TempDir> own_;
    std::filesystem::path program_;
    std::string code_;
    char saved_exe_dir_[sizeof g_exe_dir] = {};
};

class LangPackTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<ChildFolder>("VAVODO_LANG_TEST_DIR", "lang_test");
        program = folder_->path() / "program";
        std::filesystem::create_directories(program);
        std::snprintf(saved_exe_dir_, sizeof saved_exe_dir_, "%s", g_exe_dir);
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", program.string().c_str());
        saved_redirect_ = vavodo_hook_get(xbox_path_redirect);
        saved_tr_ = xbox_gfxmenu_tr;
        saved_face_ = xbox_gfxmenu_face;
        saved_rtl_ = xbox_gfxmenu_rtl;
        for (const char* name : kSwitches) mk_setenv(name, nullptr);
        mk_env_reset_for_tests();
        lang_reset_for_tests();
    }
    void TearDown() override {
        lang_reset_for_tests();
        for (const char* name : kSwitches) mk_setenv(name, nullptr);
        mk_env_reset_for_tests();
        vavodo_hook_set(xbox_path_redirect, saved_redirect_);
        xbox_gfxmenu_tr = saved_tr_;
        xbox_gfxmenu_face = saved_face_;
        xbox_gfxmenu_rtl = saved_rtl_;
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", saved_exe_dir_);
        folder_.reset();
    }

    // A switch of the language files, removed after the test.
    void set_switch(const char* name, const char* value) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
    }
    // The pack of `code`: MK_LANG names it; its folder is made.
    std::filesystem::path use_pack(const std::string& code = "xx") {
        set_switch("MK_LANG", code.c_str());
        code_ = code;
        const std::filesystem::path dir = pack();
        std::filesystem::create_directories(dir);
        return dir;
    }
    std::filesystem::path pack() const { return program / "lang" / code_; }
    // A file of the pack from its bytes, or from lines joined by line feeds.
    void pack_file(const std::string& name, const std::string& bytes) const { write_all(pack() / name, bytes); }
    void pack_lines(const std::string& name, std::initializer_list<std::string> lines) const {
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        pack_file(name, text);
    }
    // The settings file beside the program.
    void write_ini(const std::string& text) const { write_all(program / "marrowgate_vavodo.ini", text); }
    // A pack with one game string, so that it is in use.
    void minimal_pack(const std::string& code = "xx") {
        use_pack(code);
        pack_lines("game.txt", {"P:Yes\tJa"});
    }

    // The miss file (MK_LANGMISS) in the test folder; its lines.
    std::filesystem::path miss_file() {
        const std::filesystem::path p = folder_->path() / "misses.txt";
        set_switch("MK_LANGMISS", p.string().c_str());
        return p;
    }
    std::vector<std::string> misses() const { return lines_of(read_all(folder_->path() / "misses.txt")); }

    // The units of a UTF-16 result.
    static std::u16string units(const uint16_t* p, int n) { return std::u16string(p, p + n); }

    std::filesystem::path program;

private:
    static constexpr const char* kSwitches[] = {"MK_LANG",        "MK_LANGMISS",     "MK_LANG_ROOM",
                                                "MK_LANG_NOTEXT", "MK_LANG_NOFONTS", "MK_LANG_NOULTRA"};
    std::unique_ptr<ChildFolder> folder_;
    std::string code_ = "xx";
    char saved_exe_dir_[sizeof g_exe_dir] = {};
    xbox_path_redirect_fn saved_redirect_ = nullptr;
    const char* (*saved_tr_)(const char*) = nullptr;
    const char* saved_face_ = nullptr;
    int saved_rtl_ = 0;
};

}  // namespace vavodo_test
