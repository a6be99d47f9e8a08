// The language target's input form and its seeds: one byte that picks the
// pack file (or the ".BFF" package, or the achievements' file) the rest of
// the input becomes, from the language tests' builders.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mods/menus/bff_builder.h"
#include "mods/menus/lang_pack_test.h"
#include "mods/menus/ready_font.h"

namespace vavodo_fuzz {

// The pack file, by the first byte modulo kLangFiles.
enum LangFile : uint8_t {
    kLangGame = 0,     // game.txt
    kLangText = 1,     // text.txt
    kLangInfo = 2,     // info.txt
    kLangGlyphs = 3,   // glyphs.bin
    kLangGlyphs4 = 4,  // glyphs4.bin
    kLangFiles = 5,
    kLangBff = 5,      // a ".BFF" package translated into a copy
    kLangAch = 6,      // achievements.txt beside the program
    kLangReadyFont = 7,  // guest memory holding the game's font 3 (the co-op select's Ready picture)
    kLangInputs = 8,
};

// The small pack's game.txt of the ".BFF" choice: "Play" and "Quit" translated.
inline std::string lang_bff_game_txt() {
    return "GE4F9F0E9\tJouer \xEE\x80\x80\nGF877C154\tQuitter\n";
}

inline std::string lang_seed(uint8_t file, const std::string& bytes) { return std::string(1, char(file)) + bytes; }

// The font choice: where its guest image is planted, and the image with the
// two guest words naming the font's record and texture holder before it.
inline constexpr uint32_t kLangFontAt = 0x80100000u;
inline std::string lang_ready_font_seed(uint32_t record_offset, uint32_t holder_offset) {
    std::string s;
    for (uint32_t word : {kLangFontAt + record_offset, kLangFontAt + holder_offset})
        for (int i = 0; i < 4; i++) s += char(word >> (8 * i));
    return lang_seed(kLangReadyFont, s + vavodo_test::ReadyFont::image(kLangFontAt));
}

// A package with a string set, a string table (one offset into its
// entries, one past the chunk), a chunk of another type and a font type
// that is no font.
inline std::string bff_seed() {
    using namespace vavodo_test;
    const Bytes bff = BffBuilder()
                          .add(900, string_set().add(u"Play").add(u"Options").add(u"Quit").offset(1, 8))
                          .add(905, string_table().add(u"Quit").add(u"Far").offset(1, 0x7000))
                          .add(700, Bytes(40, 7))
                          .add(800, Bytes(32, 1))
                          .bytes();
    return std::string(bff.begin(), bff.end());
}

inline std::vector<std::string> lang_seeds() {
    using namespace vavodo_test;
    const std::string lines =
        "P:Yes\tJa\r\n# comment\nP:{1} of {2}\t{2} von {1}\nP:Hero {1}\t\xC3\x89lu {1}\\n\\t\\\\\n"
        "G0123ABCD\t\xE2\x82\xAC \xF0\x9F\x98\x80\nL:Back\tZur\xC3\xBC" "ck\\\n";
    GlyphsBin glyphs(3);
    glyphs.size(2, 4)
        .bitmap(0xE000, 5, 2, "abcd")
        .composed(0xE001, 'a', {{0, 1, -1, 2, 1, "xy"}, {4, 0, 2, 1, 1, "z"}})
        .advance('Q', 9)
        .other(0xE002, 9)
        .size(3, 1)
        .bitmap(0xE000, 5, 1, "abc")
        .size(0x40000001, 1);
    Glyphs4Data up(1);
    up.size(4, 2).bitmap(0xE000, 2, "abcdefgh").composed(0xE001, 1, {{0, -3, 2, 2, 1, "xy"}});
    return {lang_seed(kLangGame, lines),
            lang_seed(kLangText, lines),
            lang_seed(kLangInfo, "[Language]\nrtl=1\n"),
            lang_seed(kLangInfo, "name=x rtl=1"),
            lang_seed(kLangGlyphs, glyphs.bytes),
            lang_seed(kLangGlyphs4, glyphs4_bin(2, up.bytes)),
            lang_seed(kLangBff, bff_seed()),
            lang_seed(kLangAch, "# heading\nlv_01crow1\nstory trailing\ncount vs_kicks 49\ncount neg -2147483649\n"
                                "countdown 3\nset imp 00halv1\nset sssssssssssssssss v\n" +
                                    std::string(170, 'x') + "secret\n"),
            lang_ready_font_seed(ReadyFont::kRecord, ReadyFont::kHolder),
            lang_ready_font_seed(ReadyFont::kTexture, ReadyFont::kTable)};
}

}  // namespace vavodo_fuzz
